/* fibonacci: the first twenty numbers in a loop, and one by recursion. */
int fib(int n)
{
  if (n < 2) {
    return n;
  }
  return fib(n - 1) + fib(n - 2);
}

int main()
{
  int a, b, t, i;
  a = 0;
  b = 1;
  for (i = 0; i < 20; i = i + 1) {
    print(a);
    t = a + b;
    a = b;
    b = t;
  }
  putch(10);
  /* the recursive way gives the same numbers, much more slowly */
  print("fib(20) is");
  print(fib(20));
  putch(10);
  return 0;
}
