/* exprs: about forty operators and parentheses in every pass. */
int main()
{
  int i, a, b, c, s;
  s = 0;
  a = 3;
  b = 5;
  c = 7;
  for (i = 0; i < 30000; i = i + 1) {
    s = s + ((a * b + c) * (i % 13 + 1) - (b - c) * (a + i / 7)) / ((c - a) * 2 + 1)
          + (((i * 3 + a) % 17) * ((b + c) % 11) - (a * a - b * b + c * c)) % 1000
          + (-(i % 5) + (i < 15000) * 2 - (i == 20000) + (c >= a) * (b != c));
  }
  print(s);
  putch(10);
  return 0;
}
