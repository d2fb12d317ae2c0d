/* primes: the primes below 100, by trial division. */
int is_prime(int n)
{
  int d, prime;
  if (n < 2) {
    return 0;
  }
  prime = 1;
  d = 2;
  while (d * d <= n) {
    if (n % d == 0) {
      prime = 0;
    }
    d = d + 1;
  }
  return prime;
}

int main()
{
  int n, count;
  for (n = 2; n < 100; n = n + 1) {
    if (is_prime(n)) {
      print(n);
      count = count + 1;
    }
  }
  putch(10);
  print(count);
  puts("primes");
  return 0;
}
