/*
 * Joins name and reason once at construction, so what() can hand out a stored pointer without
 * allocating.
 */
#include "runtime/Exception.h"

namespace Orvex {

Exception::Exception(String name, String reason, Value userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(std::move(userInfo))
    , m_what(m_name.utf8() + (m_reason.isNull() ? std::string() : ": " + m_reason.utf8()))
{
}

} // namespace Orvex
