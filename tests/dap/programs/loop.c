int total;
int add(int a, int b)
{
  print(a);
  return a + b;
}

int main()
{
  int i;
  while (i < 3) {
    total = add(i, total);
    i = i + 1;
  }
  print(total);
  return 0;
}
