int stop()
{
  print(1);
  end;
  print(2);
  return 0;
}

int main()
{
  stop();
  print(3);
  return 0;
}
