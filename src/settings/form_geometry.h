#pragma once
#include <string>

namespace tandor {

// What the registry store needs of a window to save and restore its place.
// Width and height are the outer size; Top and Left are screen pixels.
class FormGeometry {
 public:
  virtual ~FormGeometry() = default;
  // The component name, appended to the key under which the place is stored.
  virtual std::wstring Name() const = 0;
  virtual bool Maximized() const = 0;
  // false puts the window into its normal state.
  virtual void SetMaximized(bool maximized) = 0;
  virtual int Top() const = 0;
  virtual int Left() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
};

}  // namespace tandor
