/* Takes the else branch, printing 2 and then done. */
int main()
{
  int a;
  a = 2;
  if (a == 1) {
    print(1);
  }
  else
{
    print(2);
  }
  puts("done");
  return 0;
}
