int main()
{
  int i;
  puts("spinning");
  while (1) {
    i = i + 1;
  }
  return 0;
}
