#pragma once
// Data a new installation starts with: the first administrator, the demo data
// of --demo and the generated load of --bulk.
#include "Services.h"

#include <cstddef>
#include <string>

namespace vantorly::server {

// True when the store holds no user at all (then a first administrator is needed).
bool hasNoUsers(Store& store);

// The administrator "admin" with the given password digest.
void createFirstAdministrator(ServiceSet& services, const std::string& digest);

// Clients, jobs in every state with lines and documents, stock of both kinds,
// bins, suppliers, sites, users of every role (one inactive) and login-log
// entries. Every demo user gets the given password digest.
void fillDemoData(ServiceSet& services, const std::string& digest);

// n general stock items, n jobs and 3n job lines with realistic field lengths,
// n/10 sites (rounded up) with n site lines and one document each, in one
// transaction.
void addBulkData(Store& store, std::size_t n);

// Small valid files for the demo documents.
std::string demoPdf(const std::string& title);
std::string demoPng(unsigned char r, unsigned char g, unsigned char b, int size);

} // namespace vantorly::server
