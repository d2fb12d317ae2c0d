/* fib: recursive Fibonacci, 635,621 calls. */
int fib(int n)
{
  if (n < 2) {
    return n;
  }
  return fib(n - 1) + fib(n - 2);
}

int main()
{
  print(fib(27));
  putch(10);
  return 0;
}
