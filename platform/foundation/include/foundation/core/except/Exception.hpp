// Foundation exceptions: the message object every failure carries, the exception
// template that carries one, and the allocation failure for host-side objects.
#pragma once

#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace resource_core {

/// A failure as data: catalogue, key and an ordered argument list. Copied by value.
class BaseMsgID {
public:
    using Argument = std::variant<long, std::string, std::u16string>;

    BaseMsgID(std::string_view catalog, std::string_view key, std::uint32_t argumentCount)
        : m_arguments(argumentCount, Argument(0L)), m_catalog(catalog), m_key(key) {}

    const std::vector<Argument>& arguments() const noexcept { return m_arguments; }
    const std::string& catalog() const noexcept { return m_catalog; }
    const std::string& key() const noexcept { return m_key; }

    friend bool operator==(const BaseMsgID&, const BaseMsgID&) = default;

protected:
    std::vector<Argument> m_arguments;
    std::string m_catalog;
    std::string m_key;
};

}  // namespace resource_core

namespace foundation::core::except {

/// Root of the foundation exception hierarchy. Carries Boost's exception state,
/// so throw function, file and line travel with every foundation exception.
class IException : public virtual boost::exception {
public:
    virtual ~IException() noexcept = default;
    virtual IException* clone() const = 0;
    [[noreturn]] virtual void rethrow() const = 0;
    /// Short text of the exception; foundation-formatted.
    virtual const char* what() const noexcept = 0;
    /// The throw line recorded in the Boost state; -1 when none was recorded.
    int throwLine() const noexcept {
        const int* line = boost::get_error_info<boost::throw_line>(*this);
        return line ? *line : -1;
    }
};

/// An exception whose text is meant for users.
class IUserException : public IException {
public:
    static std::u16string convert_str(const std::u16string& s) { return s; }
    static std::u16string convert_str(const std::string& s);
    virtual std::u16string ToUstringImpl() const = 0;
};

/// An exception identified by a message object.
class IMsgIDException : public IUserException {
public:
    /// The identifier of a message: computed from the message alone.
    std::string get_error_id(const resource_core::BaseMsgID& msg) const;
    virtual std::string GetID() const = 0;
    virtual std::u16string GetUnicodeMessageTxt() const;
    virtual const resource_core::BaseMsgID& GetBaseMsgIDObj() const = 0;
    std::u16string ToUstringImpl() const override { return GetUnicodeMessageTxt(); }
};

/// The exception that carries a message of class M.
template <class M, class StdBase = std::exception, class = void>
class Exception : public IMsgIDException, public StdBase {
public:
    explicit Exception(const M& msg) : m_message(msg) { m_id = get_error_id(msg); }
    Exception(const Exception&) = default;
    ~Exception() noexcept override = default;

    Exception* clone() const override { return new Exception(*this); }
    [[noreturn]] void rethrow() const override { throw Exception(*this); }
    const char* what() const noexcept override { return m_id.c_str(); }
    std::string GetID() const override { return m_id; }
    const resource_core::BaseMsgID& GetBaseMsgIDObj() const override { return m_message; }
    const M& message() const noexcept { return m_message; }

private:
    M m_message;
    std::string m_id;
};

/// Builds the exception for a message and throws it. The library's raising
/// operations are built on this one.
template <class M>
[[noreturn]] void throwMessage(const M& msg) {
    throw Exception<M, std::exception, void>(msg);
}

/// Raises a framework message given by catalogue, key and UTF-16 arguments.
[[noreturn]] void throwFrameworkMessage(std::string_view catalog, std::string_view key,
                                        std::vector<std::u16string> args = {});

/// Marker message of internal failures.
class IInternalException : public resource_core::BaseMsgID {
public:
    IInternalException() : BaseMsgID("foundation:core", "InternalError", 0) {}
};

namespace detail {

/// The allocation failure: a std::bad_alloc whose text is a foundation exception's.
class bad_alloc_impl : public std::bad_alloc, public virtual boost::exception {
public:
    class internal : public Exception<IInternalException, std::bad_alloc, void> {
    public:
        internal() : Exception(IInternalException()) {}
    };
    bad_alloc_impl() = default;
    const char* what() const noexcept override;

private:
    internal m_internal;
};

}  // namespace detail

/// The allocation-failure object that the caller throws.
boost::exception_detail::clone_impl<detail::bad_alloc_impl> bad_alloc();

}  // namespace foundation::core::except
