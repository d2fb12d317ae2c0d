int main()
{
  if (1) print(1);
  return 0;
}
