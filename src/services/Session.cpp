/*
 * Chooses the server endpoint, then builds, uses and tears down the client's connection. Connect
 * creates one transport, checks the contracts over it and gives every handle that same transport.
 * Authenticate needs that transport, and Disconnect releases it last. The role checks at the end
 * read CurrentUser, which Connect creates and Authenticate does not fill in.
 */
#include "Session.h"

#include "RemoteServices.h"

#include <cstdlib>
#include <cstring>

namespace vantorly::services {

Endpoint builtInEndpoint() { return Endpoint{"127.0.0.1", 22222}; }

// Later sources win, and a value that does not parse leaves the earlier result standing. With two
// valid --server options the second one counts.
Endpoint resolveEndpoint(int argc, const char* const* argv) {
    Endpoint e = builtInEndpoint();
    if (const char* env = std::getenv("VANTORLY_SERVER"); env && *env) {
        if (auto parsed = Endpoint::parse(env)) e = *parsed;
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> value;
        // The separate form consumes the next argument. As the last argument, --server has no
        // value and is ignored: its eight characters cannot equal the nine of "--server=".
        if (arg == "--server" && i + 1 < argc)
            value = argv[++i];
        else if (arg.substr(0, 9) == "--server=")
            value = arg.substr(9);
        if (value) {
            if (auto parsed = Endpoint::parse(*value)) e = *parsed;
        }
    }
    return e;
}

// A contract without a line here yields null, and Connect would then leave its handle empty
// without an error.
std::shared_ptr<IInvokable> makeRemoteService(std::string_view name, std::shared_ptr<ITransport> t) {
    if (name == "JobService") return std::make_shared<RemoteJobService>(t);
    if (name == "JobDocService") return std::make_shared<RemoteJobDocService>(t);
    if (name == "JobItemService") return std::make_shared<RemoteJobItemService>(t);
    if (name == "StockDocService") return std::make_shared<RemoteStockDocService>(t);
    if (name == "UserService") return std::make_shared<RemoteUserService>(t);
    if (name == "BinService") return std::make_shared<RemoteBinService>(t);
    if (name == "SupplierService") return std::make_shared<RemoteSupplierService>(t);
    if (name == "StockService") return std::make_shared<RemoteStockService>(t);
    if (name == "ClientService") return std::make_shared<RemoteClientService>(t);
    if (name == "SiteService") return std::make_shared<RemoteSiteService>(t);
    if (name == "SiteDocService") return std::make_shared<RemoteSiteDocService>(t);
    if (name == "SiteItemService") return std::make_shared<RemoteSiteItemService>(t);
    if (name == "UserLogsService") return std::make_shared<RemoteUserLogsService>(t);
    if (name == "StockLedgerService") return std::make_shared<RemoteStockLedgerService>(t);
    return nullptr;
}

Session::Session(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

Session::~Session() { Disconnect(); }

bool Session::Connect() {
    CurrentUser = std::make_unique<TOrmUser>();
    ServerConnection = std::make_shared<HttpTransport>(endpoint_);
    // Each contract is checked against the server before any handle exists.
    forEachContract([&]<class I>() {
        // An exception from a check leaves Connect before any new handle is made, but with
        // CurrentUser and ServerConnection already set; Disconnect clears them.
        ServerConnection->checkContract(ContractTraits<I>::name, ContractTraits<I>::interfaceName,
                                        ExpectedContract);
    });
    auto lookUp = [&]<class I>(std::shared_ptr<I>& handle) {
        handle.reset();
        handle = std::dynamic_pointer_cast<I>(makeRemoteService(ContractTraits<I>::name, ServerConnection));
    };
    lookUp(JobService);
    lookUp(JobDocService);
    lookUp(JobItemService);
    lookUp(StockDocService);
    lookUp(UserService);
    lookUp(BinService);
    lookUp(SupplierService);
    lookUp(StockService);
    lookUp(ClientService);
    lookUp(SiteService);
    lookUp(SiteDocService);
    lookUp(SiteItemService);
    lookUp(UserLogsService);
    lookUp(StockLedgerService);
    PasswordConfirmation = ServerConnection;
    // make_shared throws rather than return null, so failures reach the caller as exceptions, not
    // as false.
    return ServerConnection != nullptr;
}

bool Session::Authenticate(const std::string& userName, const std::string& passwordDigest) {
    if (!ServerConnection) return false;
    return ServerConnection->authenticate(userName, passwordDigest);
}

void Session::Disconnect() {
    // Must come first, while the transport still exists. On a repeated call the pointer is null
    // and this is skipped.
    if (ServerConnection) ServerConnection->endSession();
    CurrentUser.reset();
    JobService.reset();
    UserService.reset();
    JobDocService.reset();
    JobItemService.reset();
    StockDocService.reset();
    BinService.reset();
    SupplierService.reset();
    StockService.reset();
    ClientService.reset();
    SiteService.reset();
    SiteDocService.reset();
    SiteItemService.reset();
    UserLogsService.reset();
    StockLedgerService.reset();
    PasswordConfirmation.reset();
    ServerConnection.reset();
}

std::shared_ptr<IInvokable> Session::ResolveByGuid(std::string_view guid) const {
    if (!ServerConnection) return nullptr;
    std::shared_ptr<IInvokable> found;
    forEachContract([&]<class I>() {
        // The loop cannot stop early, so the test of found keeps the first match and avoids
        // building more proxies.
        if (!found && ContractTraits<I>::guid == guid)
            found = makeRemoteService(ContractTraits<I>::name, ServerConnection);
    });
    return found;
}

Session& TheSession() {
    // Built on the first call. Its destructor disconnects at program exit.
    static Session session;
    return session;
}

bool MayWrite(const Session& session) {
    const TOrmUser* user = session.CurrentUser.get();
    // The comparison is exact, so "user" is refused, as is a missing CurrentUser.
    return user && (user->Role == "Administrator" || user->Role == "User");
}

bool MayAdministerUsers(const Session& session) {
    const TOrmUser* user = session.CurrentUser.get();
    return user && user->Role == "Administrator";
}

} // namespace vantorly::services
