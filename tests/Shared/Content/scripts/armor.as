// An armor mod: two helmets under one editor name in different case, a vest and a winch.

void InstallArmor()
{
  ArmorData piece;
  piece.mName = "Steel Helmet";
  piece.mEditorName = "Helmet";
  piece.mLayer = 1;
  piece.mPiercingResistance = 0.35;
  piece.mBluntResistance = 0.2;
  piece.mEncumbrance = 1.5;
  piece.mWeight = 2.5;
  gArmors.AddArmor(piece);

  piece.mName = "Spare Helmet";
  piece.mEditorName = "HELMET";
  gArmors.AddArmor(piece);

  piece.mName = "Cable Winch";
  piece.mEditorName = "Winch";
  piece.mSlot = 6;
  piece.mLayer = 4;
  piece.mWinchMaxSpeed = 44;
  piece.mWinchMaxLength = 150;
  piece.mWinchMaxTorque = 800;
  piece.mWinchBrakeTorque = 1200.5;
  piece.mEncumbrance = 3;
  piece.mWeight = 12;
  gArmors.AddArmor(piece);

  piece.mName = "Odd Piece";
  piece.mEditorName = "odd";
  piece.mSlot = 9;
  piece.mLayer = 7;
  gArmors.AddArmor(piece);
}

bool AddArmorResetsTheRecord()
{
  ArmorData piece;
  piece.mName = "Boots";
  piece.mEditorName = "Boots";
  piece.mBasePrice = 5;
  piece.mDurability = 1;
  piece.mSlot = 4;
  piece.mLayer = 2;
  gArmors.AddArmor(piece);
  return piece.mName == "" && piece.mEditorName == "" && piece.mBasePrice == 100 && piece.mDurability == 0.001f &&
         piece.mSlot == 0 && piece.mLayer == 0;
}
