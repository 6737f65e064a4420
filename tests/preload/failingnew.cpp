// Preloaded into the program under test: operator new fails with std::bad_alloc for every request
// above ORVA_FAIL_NEW_ABOVE bytes, as it does when that much memory is not to be had. Only the
// program's C++ allocations are affected; the drivers allocate with malloc and go on.
#include <cstdlib>
#include <new>

namespace {

std::size_t Limit() {
  static const std::size_t limit = [] {
    const char *text = std::getenv("ORVA_FAIL_NEW_ABOVE");
    return text ? std::strtoull(text, nullptr, 10) : static_cast<std::size_t>(-1);
  }();
  return limit;
}

} // namespace

void *operator new(std::size_t size) {
  if (size <= Limit())
    if (void *p = std::malloc(size ? size : 1))
      return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
