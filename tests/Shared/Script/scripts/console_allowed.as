// Uses only what every module sees: the library's strings, arrays and math.

int Count()
{
  string text = "abc";
  int[] numbers = {1, 2, 3};
  array<string> words = {text, text};
  return int(text.length()) + numbers.length() + words.length() + int(sqrt(16.0f));
}
