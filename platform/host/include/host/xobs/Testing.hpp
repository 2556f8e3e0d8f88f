// Test seam of the host's package registry: the log of the host calls a plug-in
// made, a reset to an empty registry, and a way to make the registry lose track of
// a package the way a faulty host would.
#pragma once

#include <string>
#include <vector>

namespace xobs::testing {

struct HostCall {
    enum class Kind { GetClass, GetPackage, AddPackage, AddSubPackage, AddClass };
    Kind kind;
    /// The dotted name looked up, or the short name of the package or class added.
    std::string name;
    /// For addSubPackage and addClass: the dotted name of the package added to.
    std::string owner;

    friend bool operator==(const HostCall&, const HostCall&) = default;
};

/// "getPackage(qorv.vd)", "addSubPackage(qorv.vd: command)" and the like.
std::string toString(const HostCall& call);

/// The calls since the last clear or reset, in order.
std::vector<HostCall> hostCalls();
/// Whether host calls are logged (the default); a host that makes many calls,
/// such as a benchmark, turns it off.
void setHostCallLogging(bool on);
/// The same, formatted with toString.
std::vector<std::string> hostCallLog();
void clearHostCalls();

/// Releases every registered package and class (through their informations'
/// deleting destructors) and clears the log and the hidden names. Objects the
/// registry handed out are invalid afterwards; interned names stay valid.
void resetHost();

/// From now until the next reset, getPackage answers null for this dotted name,
/// although the package stays registered.
void hidePackage(std::string dottedName);

}  // namespace xobs::testing
