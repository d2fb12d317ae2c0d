int f(int a)
{
  if (a > 1) { return 1; }
  return 0;
}
int main()
{
  int i;
  /* the loop */ i = 1;
  while (i < 3)
  {
    i = i + 1 + f(i);
  }
  if (i) { i = 2; } else { i = 3; }
  do { i = i - 1; } while (i);
  for (i = 0; i < 2; i = i + 1) {
  }
  return 0;
}
