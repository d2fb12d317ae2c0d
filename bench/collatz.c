/* collatz: chain lengths for every start up to 6,000. */
int main()
{
  int i, n, len, best, start, total;
  best = 0;
  start = 0;
  total = 0;
  for (i = 1; i <= 6000; i = i + 1) {
    n = i;
    len = 0;
    while (n != 1) {
      if (n % 2 == 0) {
        n = n / 2;
      } else {
        n = 3 * n + 1;
      }
      len = len + 1;
    }
    total = total + len;
    if (len > best) {
      best = len;
      start = i;
    }
  }
  print(start);
  print(best);
  print(total);
  putch(10);
  return 0;
}
