/* factorial: n! by recursion, for n from 1 to 12. */
int fact(int n)
{
  if (n < 2) {
    return 1;
  }
  return n * fact(n - 1);
}

int main()
{
  int i;
  for (i = 1; i <= 12; i = i + 1) {
    print(i);
    print(fact(i));
    /* putch(10) ends the line */
    putch(10);
  }
  return 0;
}
