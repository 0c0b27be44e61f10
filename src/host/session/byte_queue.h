#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// Bytes taken from the front and added at the back, without moving what is
// left each time something is taken: the space before the front is given
// back only once it is as large as what is left.
class ByteQueue {
  public:
    void append(const char* data, size_t length) { bytes_.append(data, length); }
    std::string_view view() const { return std::string_view(bytes_).substr(front_); }
    size_t size() const { return bytes_.size() - front_; }
    bool empty() const { return size() == 0; }
    void consume(size_t length) {
        front_ += length;
        if (front_ >= bytes_.size()) {
            bytes_.clear();
            front_ = 0;
        } else if (front_ >= bytes_.size() - front_) {
            bytes_.erase(0, front_);
            front_ = 0;
        }
    }

  private:
    std::string bytes_;
    size_t front_ = 0;
};

}  // namespace pc
