/* gcd: the greatest common divisor by Euclid's algorithm. */
int gcd(int a, int b)
{
  int t;
  while (b != 0) {
    t = a % b;
    a = b;
    b = t;
  }
  return a;
}

/* prints one line: a, b and their gcd */
int show(int a, int b)
{
  print(a);
  print(b);
  print(gcd(a, b));
  putch(10);
  return 0;
}

int main()
{
  show(48, 36);
  show(1071, 462);
  show(17, 5);
  show(0, 9);
  show(-12, 18);
  return 0;
}
