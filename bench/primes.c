/* primes: counts the primes below 25,000 by trial division. */
int main()
{
  int n, d, prime, count;
  count = 0;
  n = 2;
  while (n < 25000) {
    prime = 1;
    d = 2;
    while (d * d <= n) {
      if (n % d == 0) {
        prime = 0;
        d = n;
      }
      d = d + 1;
    }
    count = count + prime;
    n = n + 1;
  }
  print(count);
  putch(10);
  return 0;
}
