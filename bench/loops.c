/* loops: two nested for loops of 700 x 700 passes, wrapping arithmetic. */
int main()
{
  int i, j, s;
  s = 1;
  for (i = 0; i < 700; i = i + 1) {
    for (j = 0; j < 700; j = j + 1) {
      s = s * 31 + i * j + 7;
    }
  }
  print(s);
  putch(10);
  return 0;
}
