int calls;
int fact(int n)
{
  calls = calls + 1;
  if (n < 2) { return 1; }
  return n * fact(n - 1);
}

int main()
{
  int r;
  r = fact(4);
  print(r);
  return 0;
}
