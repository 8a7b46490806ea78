#pragma once
// A (context pointer, function pointer) pair: the function is called with the context as its
// first argument. Empty when no function is set. Callbacks run on the thread that calls their
// owner (for the message layer, the thread that runs Network::Calc).

#include <utility>

template <class Signature>
class Callback;

template <class Result, class... Args>
class Callback<Result(Args...)>
{
public:
  using Function = Result (*)(void* context, Args... args);

  Callback() = default;
  Callback(void* context, Function function)
      : mContext(context)
      , mFunction(function)
  {
  }

  // A callback that calls object->Method(args...).
  template <auto Method, class Object>
  static Callback Bind(Object* object)
  {
    return Callback(object, [](void* context, Args... args) -> Result {
      return (static_cast<Object*>(context)->*Method)(std::forward<Args>(args)...);
    });
  }

  // -1 when empty, 0 otherwise. A context without a function counts as empty: there is
  // nothing to call.
  int IsSet() const { return mFunction != nullptr ? 0 : -1; }
  // Only for a set callback.
  Result operator()(Args... args) const { return mFunction(mContext, std::forward<Args>(args)...); }

  void* mContext = nullptr;
  Function mFunction = nullptr;
};
