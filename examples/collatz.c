/* collatz: chain lengths of the 3n + 1 problem. */
int steps(int n)
{
  int count;
  while (n != 1) {
    if (n % 2 == 0) {
      n = n / 2;
    } else {
      n = 3 * n + 1;
    }
    count = count + 1;
  }
  return count;
}

int main()
{
  int i, s, best, start;
  for (i = 1; i <= 10; i = i + 1) {
    print(steps(i));
  }
  putch(10);
  /* the longest chain that starts below 1000 */
  for (i = 1; i < 1000; i = i + 1) {
    s = steps(i);
    if (s > best) {
      best = s;
      start = i;
    }
  }
  print("longest below 1000 starts at");
  print(start);
  print("and takes");
  print(best);
  puts("steps");
  return 0;
}
