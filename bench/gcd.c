/* gcd: Euclid's algorithm over 40,000 pairs, one call per pass. */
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

int main()
{
  int i, j, sum;
  sum = 0;
  for (i = 1; i <= 200; i = i + 1) {
    for (j = 1; j <= 200; j = j + 1) {
      sum = sum + gcd(i * 7 + 3, j * 5 + 1);
    }
  }
  print(sum);
  putch(10);
  return 0;
}
