#pragma once

// Small helpers over the HDF5 C library for the recording's writer and
// reader; included by their sources only.

#include <hdf5.h>

#include <QString>

#include <utility>

namespace hdf5 {

// One HDF5 identifier, closed with the function that fits its kind.
class Handle {
public:
    Handle() = default;
    explicit Handle(hid_t id) : m_id(id) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : m_id(std::exchange(other.m_id, H5I_INVALID_HID)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_id = std::exchange(other.m_id, H5I_INVALID_HID);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    hid_t get() const { return m_id; }
    explicit operator bool() const { return m_id >= 0; }
    // Closes it; false when closing failed (a file's last writes).
    bool reset();

private:
    hid_t m_id = H5I_INVALID_HID;
};

// The library prints its error stack to stderr unless told not to, and in a
// thread-safe build it is told per thread: call before the first HDF5 call
// of every operation. The first call also keeps the library from closing,
// at exit, files whose closing failed: it would crash on them (1.10).
void quietErrors();

// Every call of the library clears the error stack, closing a handle too:
// a failure that is to be told is kept at once, with the call's result
// passed through.
void keepError();
template <class Result>
Result kept(Result result)
{
    if (result < 0)
        keepError();
    return result;
}

// The most specific text of the error kept last (such as the system's reason
// for a failed write), or fallback when none was kept; forgets it.
QString lastError(const QString& fallback);

} // namespace hdf5
