// A message-table DLL needs no code of its own.
