#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pc {

// A screen's rows in a ring: scrolling all of them moves where the top is
// instead of moving every row, which on a wide screen that a program floods
// with lines costs more than the text.
template <typename Row>
class RowRing {
  public:
    RowRing() = default;
    RowRing(int count, const Row& row) : rows_(static_cast<size_t>(count), row) {}

    int size() const { return static_cast<int>(rows_.size()); }
    Row& operator[](int r) { return rows_[at(r)]; }
    const Row& operator[](int r) const { return rows_[at(r)]; }
    // Row n becomes the top one; the n top ones go to the bottom.
    void rotateUp(int n) { top_ = (top_ + static_cast<size_t>(n)) % rows_.size(); }
    // The n bottom ones come to the top.
    void rotateDown(int n) {
        top_ = (top_ + rows_.size() - static_cast<size_t>(n) % rows_.size()) % rows_.size();
    }
    // The rows in order, to change as a vector.
    std::vector<Row>& rows() {
        std::rotate(rows_.begin(), rows_.begin() + static_cast<long>(top_), rows_.end());
        top_ = 0;
        return rows_;
    }

  private:
    size_t at(int r) const {
        size_t i = top_ + static_cast<size_t>(r);
        return i >= rows_.size() ? i - rows_.size() : i;
    }

    std::vector<Row> rows_;
    size_t top_ = 0;
};

}  // namespace pc
