#pragma once
// A descriptor, closed with its holder.
#include <utility>

#include <unistd.h>

namespace kal {

class Poignee {
public:
    explicit Poignee(int fd = -1) : fd_(fd) {}
    ~Poignee()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Poignee(Poignee&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Poignee& operator=(Poignee&& o) noexcept
    {
        std::swap(fd_, o.fd_);
        return *this;
    }
    int fd() const { return fd_; }
    bool ouverte() const { return fd_ >= 0; }
    // Closes it now: the system's answer (a network disk may tell a failed write only there).
    int fermer() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

}  // namespace kal
