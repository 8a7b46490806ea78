// Keeps script data in a record and reads it back, as save and load hooks do.

float gLoaded = 0;

int SaveState(DataRecord@ record)
{
  int count = 3;
  float share = 0.25f;
  record.AddInt(count);
  record.Addfloat(share);
  return 0;
}

int LoadState(DataRecord@ record, uint version)
{
  int count = record.GetInt();
  gLoaded = record.GetFloat() * count + version;
  return count;
}

int ReadPastEnd(DataRecord@ record)
{
  return record.GetInt() + record.GetInt();
}

// The host's hook types accept these functions.
SaveRecordFunction@ gSave = SaveState;
LoadRecordFunction@ gLoad = LoadState;
StandardFunction@ gStandard = Nothing;

int Nothing()
{
  return 0;
}
