#pragma once
// The results of the sound layer's calls: 0 for success, a positive number for each failure, and
// a text for the log. A voice that is gone answers eSoundVoiceStolen when a more important voice
// took its place and eSoundInvalidHandle when it ended or never existed; callers that follow
// voices treat both as "gone" and log neither.

enum SoundResult : int
{
  eSoundOk = 0,
  eSoundVoiceStolen = 11,
  eSoundInvalidHandle = 36,
  eSoundOutputBuffer = 56, // the device opened but refused its output format
  eSoundFileUnreadable = 101,
  eSoundFileTooLarge = 102,
  eSoundInvalidParameter = 103,
  eSoundTagNotFound = 104,
  eSoundNoFreeVoice = 105, // every voice plays something more important
  eSoundLibraryFailure = 106,
};

// A short English description; "Unknown sound error" for numbers the layer never returns.
const char* SoundResultText(int result);
