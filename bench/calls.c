/* calls: a call-heavy loop with functions of one to three arguments. */
int inc(int x)
{
  return x + 1;
}

int add(int x, int y)
{
  return x + y;
}

int mix(int x, int y, int z)
{
  return x * 3 + y * 2 + z;
}

int main()
{
  int i, s;
  s = 0;
  for (i = 0; i < 40000; i = i + 1) {
    s = add(s, inc(i));
    s = mix(s % 1000, i, add(1, 2));
  }
  print(s);
  putch(10);
  return 0;
}
