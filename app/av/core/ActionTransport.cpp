#include "ActionTransport.h"

#include <sys/eventfd.h>
#include <unistd.h>

TCancelToken::TCancelToken() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TCancelToken::~TCancelToken()
{
    if (m_fd >= 0)
        close(m_fd);
}

void TCancelToken::cancel()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

bool TCancelToken::isCancelled() const
{
    return false;
}

TActionResult performActionRequest(const TActionRequest&, const TTransportLimits&, const TCancelToken*)
{
    return {};
}
