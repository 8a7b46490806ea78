void main()
{
  Print("hello");
}
