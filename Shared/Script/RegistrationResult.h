#pragma once
// Collects the results of a run of script registrations: the first negative one is kept, the
// rest still run (each failure has reached the log through the engine's message callback).

class RegistrationResult
{
public:
  RegistrationResult& operator+=(int result)
  {
    if (result < 0 && mFirst >= 0)
      mFirst = result;
    return *this;
  }
  int Get() const { return mFirst; }

private:
  int mFirst = 0;
};
