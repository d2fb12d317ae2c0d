/* charcount: counts characters, lines and digits until the end of input. */
int main()
{
  int c, chars, lines, digits;
  c = getche();
  /* getche gives -1 at the end of input */
  while (c != -1) {
    chars = chars + 1;
    if (c == 10) {
      lines = lines + 1;
    }
    if (c >= '0') {
      if (c <= '9') {
        digits = digits + 1;
      }
    }
    c = getche();
  }
  print("characters");
  print(chars);
  print("lines");
  print(lines);
  print("digits");
  print(digits);
  putch(10);
  return 0;
}
