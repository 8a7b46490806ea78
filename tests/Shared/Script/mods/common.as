// Included by name through the data folders.

void Announce(const string &in text)
{
  gScript.Log(text);
}
