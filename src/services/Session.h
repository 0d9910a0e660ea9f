#pragma once
// The one connection to the server: the logged-in user, the transport and one
// handle per contract. Connect and Disconnect follow a fixed order so that a
// refused login leaves nothing behind.
#include "Contracts.h"
#include "HttpTransport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantorly::services {

// The server address the client uses: the built-in default, overridden by the
// VANTORLY_SERVER environment variable and then by a "--server host:port"
// command-line option. The settings file's Server/Port are not consulted.
Endpoint builtInEndpoint();
Endpoint resolveEndpoint(int argc, const char* const* argv);

inline constexpr std::string_view ExpectedContract = "1";

class Session {
public:
    using TransportFactory = std::function<std::shared_ptr<ITransport>(const Endpoint&)>;

    explicit Session(Endpoint endpoint = builtInEndpoint());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Builds the connection: empty CurrentUser, transport, contract check of
    // each service, then the thirteen handles. Errors propagate to the caller.
    bool Connect();
    // Opens the server session for this user (after Connect): false when the
    // server refuses the name or password. Errors propagate.
    bool Authenticate(const std::string& userName, const std::string& passwordDigest);
    // Ends the server session, frees CurrentUser and every handle, then the
    // transport. Safe when empty; never throws.
    void Disconnect();

    const Endpoint& endpoint() const { return endpoint_; }
    void setEndpoint(Endpoint e) { endpoint_ = std::move(e); }

    std::unique_ptr<TOrmUser> CurrentUser;
    std::shared_ptr<HttpTransport> ServerConnection;

    std::shared_ptr<IJobService> JobService;
    std::shared_ptr<IJobDocService> JobDocService;
    std::shared_ptr<IJobItemService> JobItemService;
    std::shared_ptr<IStockDocService> StockDocService;
    std::shared_ptr<IUserService> UserService;
    std::shared_ptr<IBinService> BinService;
    std::shared_ptr<ISupplierService> SupplierService;
    std::shared_ptr<IStockService> StockService;
    std::shared_ptr<IClientService> ClientService;
    std::shared_ptr<ISiteService> SiteService;
    std::shared_ptr<ISiteDocService> SiteDocService;
    std::shared_ptr<ISiteItemService> SiteItemService;
    std::shared_ptr<IUserLogsService> UserLogsService;
    std::shared_ptr<IStockLedgerService> StockLedgerService;
    // The confirmation of the current password, beside the contracts (the
    // transport itself while connected).
    std::shared_ptr<IPasswordConfirmation> PasswordConfirmation;

    // A fresh handle for the contract with this GUID, or null when not connected
    // or the GUID is unknown.
    std::shared_ptr<IInvokable> ResolveByGuid(std::string_view guid) const;
    template <class I> std::shared_ptr<I> Resolve() const {
        return std::dynamic_pointer_cast<I>(ResolveByGuid(ContractTraits<I>::guid));
    }

    bool isConnected() const { return ServerConnection != nullptr; }

private:
    Endpoint endpoint_;
};

// What the logged-in user's role lets the client offer. The server checks
// every call itself; these only keep a user from starting what it would
// refuse. Administrator: everything; User: everything but user
// administration; Reader and any other role: reads only.
bool MayWrite(const Session& session);
bool MayAdministerUsers(const Session& session);
// The tooltips of the actions a role keeps disabled.
inline constexpr const char* ReadOnlyRoleText = "Your role (Reader) lets you view records but not change them";
inline constexpr const char* NotAdministratorText = "Only an Administrator can change users";

// The program-wide session of the client.
Session& TheSession();

// A remote handle of contract I over a transport.
std::shared_ptr<IInvokable> makeRemoteService(std::string_view serviceName,
                                              std::shared_ptr<ITransport> transport);

} // namespace vantorly::services
