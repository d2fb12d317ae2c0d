int main()
{
  int a;
  int b;
  a = getnum();
  b = getnum();
  print(a + b);
  return 0;
}
