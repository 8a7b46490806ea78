/*
 * Turns a result number into a fixed English sentence for the log. The parameter is a plain int,
 * so a number without a case of its own, such as 7, is accepted and gets the default text. The
 * strings are literals: callers may keep the pointer and must not free it.
 */
#include "Platform/Sound/SoundResult.h"

const char* SoundResultText(int result)
{
  switch (result)
  {
  case eSoundOk:
    return "No errors.";
  case eSoundVoiceStolen:
    return "The voice was stolen for a more important sound.";
  case eSoundInvalidHandle:
    return "The voice has ended or does not exist.";
  case eSoundOutputBuffer:
    return "The output device could not be set up in its format.";
  case eSoundFileUnreadable:
    return "The file is missing, damaged or not in a known audio format.";
  case eSoundFileTooLarge:
    return "The file is too large to decode into memory.";
  case eSoundInvalidParameter:
    return "A parameter was out of range.";
  case eSoundTagNotFound:
    return "The file has no such tag.";
  case eSoundNoFreeVoice:
    return "Every voice is playing a more important sound.";
  case eSoundLibraryFailure:
    return "The audio library reported an error.";
  default:
    return "Unknown sound error.";
  }
}
