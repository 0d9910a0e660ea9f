/*
 * Makes sample content for a database: the first administrator, a small hand-written workshop, and
 * generated rows in any number for load. fillDemoData goes through the services and works in order
 * of dependence, keeping the IDs of stock, jobs and sites because later lines and documents refer
 * to them. addBulkData inserts its rows directly in one write and so sets by itself the creation
 * times, line numbers and opening stock moves. The documents hold small PNG and PDF files built in
 * memory by demoPng and demoPdf.
 */
#include "Demo.h"

#include "Passwords.h"
#include "ServiceHelpers.h"
#include "StockLedger.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <initializer_list>

namespace vantorly::server {

namespace {

// The size is passed along with the pointer, so zero bytes inside a picture are hashed too. The
// result is 64 lowercase hex digits.
std::string sha256Hex(const std::string& bytes) {
    QByteArray d = QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                            QCryptographicHash::Sha256)
                       .toHex();
    return std::string(d.constData(), std::size_t(d.size()));
}

// A TDateTime counts days, with the time of day as the fraction. The cast to long cuts the time
// off, so a fractional number of days only chooses the date. With now at 45000.6, daysAgo(2.5, 8,
// 30) takes 44998.1 down to 44998 and adds 510/1440, giving about 44998.354.
TDateTime daysAgo(double days, int hour = 9, int minute = 0) {
    TDateTime now = DateTimeNowLocal();
    double whole = double(long(now.value - days));
    return TDateTime{whole + (hour * 60 + minute) / 1440.0};
}

// PNG stores its numbers with the highest byte first, whatever the machine's own order. Shifting
// instead of copying memory gives that everywhere: 48 becomes the bytes 0, 0, 0, 48.
void appendBE32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data. Hence the two
// are joined in body before crc32 runs. Empty data is fine and gives a length of 0, as for IEND.
// The type must have four characters.
void pngChunk(std::string& out, const char* type, const std::string& data) {
    appendBE32(out, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    appendBE32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

struct DemoFile {
    std::string type, name, ext, content;
};

// The caller sets only the owner's ID in rec; the rest is filled in here. Size and checksum come
// from the same content that is saved, so they agree with it. The service must be the one that
// belongs to Doc: it arrives as a plain IInvokable and the static_cast below is not checked, so a
// stock document handed to the job service would compile and then misbehave.
template <class Doc> void attach(IInvokable& service, Doc rec, const DemoFile& file) {
    rec.DocType = file.type;
    rec.FileName = file.name;
    rec.FileExt = file.ext;
    rec.FileSize = std::int64_t(file.content.size());
    rec.FileDate = TimeLogNowUtc();
    rec.CheckSum = sha256Hex(file.content);
    rec.CreatedBy = rec.EditedBy = "admin";
    if constexpr (std::is_same_v<Doc, TOrmJobDoc>)
        static_cast<IJobDocService&>(service).SaveDoc(rec, RawBlob{file.content});
    else if constexpr (std::is_same_v<Doc, TOrmStockDoc>)
        static_cast<IStockDocService&>(service).SaveDoc(rec, RawBlob{file.content});
    else
        static_cast<ISiteDocService&>(service).SaveDoc(rec, RawBlob{file.content});
}

} // namespace

// Collects the uncompressed rows first, then packs them into a single IDAT chunk. Each row is one
// filter byte and three bytes a pixel, so a size of 48 gives 48 * (1 + 144) = 6960 bytes before
// compression.
std::string demoPng(unsigned char r, unsigned char g, unsigned char b, int size) {
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back('\0'); // filter: none
        for (int x = 0; x < size; ++x) {
            // A lighter diagonal band, so the picture is not a flat square.
            bool band = std::abs(x - y) < size / 6;
            // Inside the band each colour moves half way to white, which cannot overflow a byte:
            // 200 becomes 255 - 55 / 2 = 228.
            raw.push_back(char(band ? 255 - (255 - r) / 2 : r));
            raw.push_back(char(band ? 255 - (255 - g) / 2 : g));
            raw.push_back(char(band ? 255 - (255 - b) / 2 : b));
        }
    }
    // compressBound gives the largest size the result can have. compress then sets zlen to the
    // size really used, and the resize drops the unused tail, which would otherwise end up in the
    // chunk.
    uLongf zlen = compressBound(uLong(raw.size()));
    std::string z(zlen, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    z.resize(zlen);
    std::string ihdr;
    appendBE32(ihdr, std::uint32_t(size));
    appendBE32(ihdr, std::uint32_t(size));
    // The length is given because the string contains zero bytes; without it only the first two
    // would be copied. With width and height this makes the 13 bytes that IHDR must have.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", "");
    return png;
}

// Builds a one-page PDF whose parts refer to each other by number and byte position. The title
// goes between parentheses as it is, so it must not contain a backslash or an unpaired
// parenthesis.
std::string demoPdf(const std::string& title) {
    std::string text = "BT /F1 18 Tf 72 760 Td (" + title + ") Tj ET";
    // The position in this array fixes the object's number: the first is object 1, and references
    // such as "4 0 R" rely on it. Moving or adding an entry means changing those references, the
    // array sizes and the counts of 6 below. The stream's Length is that of the text alone,
    // without the line breaks around it.
    std::array<std::string, 5> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::array<std::size_t, 5> offsets{};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The first one
        // is 9, the length of the header line.
        offsets[i] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    // Six entries: the five objects and the free entry 0 that a PDF table begins with.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
        // A table entry must be exactly 20 bytes, since readers find one by multiplying. Ten
        // digits, five digits, the letter, the spaces and the line feed add up to that, so the
        // space before the line feed has to stay.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

bool hasNoUsers(Store& store) {
    return store.read([](Tx& tx) { return tx.count<TOrmUser>() == 0; });
}

// The digest is put into the record as it comes, so the caller passes the finished password digest
// and not the password.
void createFirstAdministrator(ServiceSet& services, const std::string& digest) {
    TOrmUser admin;
    admin.UserName = "admin";
    admin.Name = "System";
    admin.Surname = "Administrator";
    admin.Role = "Administrator";
    admin.UserPass = digest;
    admin.CreatedBy = admin.EditedBy = "setup";
    admin.IsActive = true;
    // A second server starting at once on the same new database may have made it first.
    if (services.user.CreateUser(admin) <= 0 && hasNoUsers(services.user.store()))
        throw std::runtime_error("could not create the administrator");
}

// The steps depend on those before them: stock names bins and suppliers, jobs copy clients and
// stock, and sites use the stock IDs. Each user made here gets the same digest.
void fillDemoData(ServiceSet& s, const std::string& digest) {
    const std::string by = "admin";

    // Users of every role; the administrator exists already when the store had users.
    struct U {
        const char *user, *name, *surname, *role;
        bool active;
    };
    const std::initializer_list<U> users = {
        U{"admin", "Ada", "Admin", "Administrator", true}, U{"thandi", "Thandi", "Mokoena", "User", true},
        U{"pieter", "Pieter", "van Wyk", "User", true}, U{"lerato", "Lerato", "Dlamini", "Reader", true},
        U{"johan", "Johan", "Botha", "User", false}};
    for (const U& u : users) {
        TOrmUser rec;
        rec.UserName = u.user;
        rec.Name = u.name;
        rec.Surname = u.surname;
        rec.Email = std::string(u.user) + "@workshop.example";
        rec.Role = u.role;
        rec.UserPass = digest;
        rec.IsActive = u.active;
        rec.CreatedBy = rec.EditedBy = by;
        if (!u.active) rec.Notes = "Left the company; kept for the job history.";
        // A result above zero means the user was made. Otherwise the name is looked up among the
        // existing users, and only its name, surname, email and editor are changed, so role and
        // active state stay as they are.
        if (s.user.CreateUser(rec) > 0) continue;
        // The first administrator exists already: the demo gives it the
        // demo's name (its password stays the one it was made with).
        TOrmUserObjArray existing;
        s.user.ListUsers(false, existing);
        for (TOrmUser& e : existing)
            if (e.UserName == rec.UserName) {
                e.Name = rec.Name;
                e.Surname = rec.Surname;
                e.Email = rec.Email;
                e.EditedBy = by;
                s.user.UpdateUser(e);
            }
    }
    // Login-log entries as the client writes them: the user's name and surname.
    for (const char* who : {"admin", "thandi", "pieter", "thandi", "lerato", "admin"}) {
        // The result is used without a test for "not found", so a name added to this list must
        // also be in users. The string_view makes the comparison one of text and not of pointers.
        const U& u = *std::find_if(users.begin(), users.end(),
                                   [&](const U& c) { return std::string_view(c.user) == who; });
        TOrmUserLogs log;
        log.UserName = u.user;
        log.Name = u.name;
        log.Surname = u.surname;
        log.ClientVer = "1.1.94.0";
        s.userLogs.CreateEntry(log);
    }

    // Stock refers to bins and suppliers by name and not by ID, so the names in this list and the
    // next must match those in the stock table further down.
    for (const auto& [name, loc] :
         std::initializer_list<std::pair<const char*, const char*>>{{"A-01", "Front counter, top shelf"},
                                                                    {"A-02", "Front counter, bottom shelf"},
                                                                    {"B-01", "Store room, rack 1"},
                                                                    {"B-02", "Store room, rack 2"},
                                                                    {"C-01", "Workshop bench drawers"}}) {
        TOrmBin b;
        b.Bin = name;
        b.Location = loc;
        b.IsActive = true;
        b.CreatedBy = b.EditedBy = by;
        s.bin.CreateBin(b);
    }
    for (const char* name : {"Acme Parts", "Cape Components", "Highveld Distributors", "Old Supply Co"}) {
        TOrmSupplier sup;
        sup.Name = name;
        // This supplier is inactive, yet the isopropyl alcohol below still names it, which gives
        // the demo a stock item with a supplier no longer in use.
        sup.IsActive = std::string(name) != "Old Supply Co";
        sup.CreatedBy = sup.EditedBy = by;
        s.supplier.CreateSupplier(sup);
    }

    // General stock: levels below and above the minimum.
    struct G {
        const char *cat, *model, *manu, *descr, *unit, *bin, *supplier;
        double cost, sale, level, min, max;
    };
    // The IDs keep the order of the table below, and the site lines pick them by index: 0 is the
    // HDMI cable, 2 the memory, 4 the charger and 6 the alcohol. A row put in the middle would
    // shift what those sites hold, so add new ones at the end.
    std::vector<TID> general;
    // The five texts after the description's unit and bin are followed by numbers in the order
    // cost, sale, level, minimum, maximum. Three items are below their minimum: the USB-C cable (4
    // of 10), the SSD (2 of 4) and the paste (1.5 of 2).
    for (const G& g :
         {G{"Cables", "HDMI-2M", "Acme", "HDMI cable 2 m", "ea", "A-01", "Acme Parts", 45, 89.99, 40, 10, 60},
          G{"Cables", "USBC-1M", "Acme", "USB-C charging cable 1 m", "ea", "A-01", "Acme Parts", 30, 69.5, 4,
            10, 50},
          G{"Memory", "DDR4-16G", "Kingston", "16 GB DDR4 3200 SO-DIMM", "ea", "B-01", "Cape Components", 520,
            799, 6, 5, 20},
          G{"Storage", "SSD-1TB", "Samsung", "1 TB NVMe SSD 980", "ea", "B-01", "Cape Components", 1150, 1599,
            2, 4, 12},
          G{"Power", "PSU-65W", "Lenovo", "65 W USB-C laptop charger", "ea", "B-02", "Highveld Distributors",
            380, 649, 9, 3, 15},
          G{"Consumables", "PASTE-4G", "Arctic", "Thermal paste MX-4, 4 g", "tube", "C-01",
            "Highveld Distributors", 85, 149, 1.5, 2, 10},
          G{"Consumables", "IPA-1L", "Generic", "Isopropyl alcohol 99%", "l", "C-01", "Old Supply Co", 60,
            110, 3.25, 1, 5}}) {
        TOrmStock st;
        st.Category = g.cat;
        st.ModelNo = g.model;
        st.Manufact = g.manu;
        st.Descr = g.descr;
        st.StockUnit = g.unit;
        st.Bin = g.bin;
        st.Supplier = g.supplier;
        // to_string writes six decimals, so 89.99 is parsed from "89.990000". The result is
        // dereferenced at once, so the table may only hold prices that parse accepts.
        st.CostPrice = *Currency::parse(std::to_string(g.cost));
        st.SalePrice = *Currency::parse(std::to_string(g.sale));
        st.LevelCurr = g.level;
        st.LevelMin = g.min;
        st.LevelMax = g.max;
        st.StockType = stGeneral;
        st.CreatedBy = st.EditedBy = by;
        general.push_back(s.stock.CreateStock(st));
    }
    // Serialised stock: one unit each, one discontinued, one sold (at its
    // minimum level of none).
    std::vector<TID> serial;
    // Even numbers are the X1 and odd ones the T14, with serial numbers PF3K4810 to PF3K4813.
    // Number 2 is the sold one and number 3 the discontinued one. The sites further down use 0 and
    // 1, which are active and in stock.
    for (int i = 0; i < 4; ++i) {
        TOrmStock st;
        st.Category = "Laptops";
        st.ModelNo = i % 2 ? "T14-G3" : "X1-C10";
        st.Manufact = "Lenovo";
        st.SerialNo = "PF3K" + std::to_string(4810 + i);
        st.Descr = i % 2 ? "ThinkPad T14 Gen 3, 16 GB, 512 GB" : "ThinkPad X1 Carbon Gen 10, 16 GB, 1 TB";
        st.StockUnit = "ea";
        st.Bin = "B-02";
        st.Supplier = "Highveld Distributors";
        st.CostPrice = Currency::fromRaw(i % 2 ? 185000000 : 265000000);
        st.SalePrice = Currency::fromRaw(i % 2 ? 229990000 : 319990000);
        st.LevelCurr = i == 2 ? 0 : 1;
        st.LevelMin = 0;
        st.LevelMax = 1;
        st.StockType = stSerialized;
        st.Status = i == 3 ? ssDiscontinued : ssActive;
        st.CreatedBy = st.EditedBy = by;
        serial.push_back(s.stock.CreateStock(st));
    }
    // One photo goes to a general item and one to a serialised item, so both kinds of stock have a
    // document to show.
    for (int i = 0; i < 2; ++i) {
        TOrmStockDoc d;
        d.StockID = i == 0 ? general[0] : serial[0];
        attach(s.stockDoc, d,
               {"Photo", i == 0 ? "hdmi-cable.png" : "x1-carbon.png", ".png",
                demoPng(i ? 40 : 200, 90, i ? 160 : 60, 48)});
    }

    // Clients.
    struct C {
        const char *first, *sur, *company, *cell;
    };
    std::vector<TOrmClient> clients;
    int n = 0;
    for (const C& c : {C{"John", "Smith", "Smith & Sons", "+27 82 555 0101"},
                       C{"Naledi", "Khumalo", "", "+27 83 555 0102"},
                       C{"Sipho", "Ndlovu", "Ndlovu Logistics", "+27 84 555 0103"},
                       C{"Anika", "Pretorius", "", "+27 72 555 0104"},
                       C{"David", "Naidoo", "Naidoo Attorneys", "+27 73 555 0105"},
                       C{"Fatima", "Patel", "Patel Pharmacy", "+27 74 555 0106"},
                       C{"Kagiso", "Molefe", "", "+27 76 555 0107"},
                       C{"Emma", "Fourie", "Fourie Design Studio", "+27 79 555 0108"},
                       C{"Themba", "Zulu", "", "+27 81 555 0109"},
                       C{"Chantal", "Jacobs", "Jacobs Bakery", "+27 82 555 0110"},
                       C{"Riaan", "Steyn", "Steyn Farming", "+27 83 555 0111"},
                       C{"Zanele", "Mthembu", "", "+27 84 555 0112"}}) {
        TOrmClient cl;
        ++n;
        // n is raised before it is used, so the accounts run from C001 to C012.
        char acc[16];
        std::snprintf(acc, sizeof acc, "C%03d", n);
        cl.AccNo = acc;
        cl.FirstName = c.first;
        cl.Surname = c.sur;
        cl.Company = c.company;
        cl.Email = std::string(c.first) + "." + c.sur + "@mail.example";
        for (char& ch : cl.Email)
            if (ch == ' ') ch = '-';
        cl.CellNo = c.cell;
        cl.Address = std::to_string(10 + n) + " Long Street\r\nCape Town\r\n8001";
        // Only clients with a company get a VAT number. The first one has "41" followed by
        // 10000000 + 7919, which is 4110007919.
        cl.VatNo = std::string(c.company).empty() ? "" : "41" + std::to_string(10000000 + n * 7919);
        // The twelfth client is the inactive one; the jobs below go round the first eleven only.
        cl.IsActive = n != 12;
        cl.CreatedBy = cl.EditedBy = by;
        cl.ID = s.client.CreateClient(cl);
        clients.push_back(cl);
    }

    // Jobs in all four states, copied from their clients.
    const char* faults[] = {"Laptop does not power on",  "Screen flickers after warm-up",
                            "Slow boot, disk errors",    "Keyboard keys not responding",
                            "Overheating and fan noise", "Battery not charging",
                            "Water damage assessment",   "Operating system reinstall"};
    // The status comes in blocks: jobs 0 to 5 are active, 6 to 9 completed, 10 to 12 invoiced and
    // 13 to 15 finalised. Jobs are logged 2.5 days apart, the first 40 days ago.
    for (int i = 0; i < 16; ++i) {
        const TOrmClient& cl = clients[std::size_t(i % 11)];
        TOrmJob j;
        j.AccNo = cl.AccNo;
        j.FirstName = cl.FirstName;
        j.Surname = cl.Surname;
        j.Company = cl.Company;
        j.VatNo = cl.VatNo;
        j.Email = cl.Email;
        j.Address = cl.Address;
        j.CellNo = cl.CellNo;
        j.Technician = i % 3 ? "thandi" : "pieter";
        j.FaultDescr = faults[i % 8];
        j.VAT = Currency::fromRaw(150000);
        double age = 40 - i * 2.5;
        j.JobLogged = daysAgo(age, 8, 30);
        TJobStatus status = i < 6 ? jsActive : i < 10 ? jsCompleted : i < 13 ? jsInvoiced : jsFinalised;
        j.JobStatus = status;
        // An active job with an even number has no start date, so the demo shows active jobs both
        // begun and not yet begun.
        if (status != jsActive || i % 2) j.JobStart = daysAgo(age - 1, 10, 15);
        // These comparisons rely on the statuses being declared in the order of the work, so that
        // a later one also gets the dates of those before it. Job 10 is invoiced and has an age of
        // 15: logged 15 days ago, started 14, done 12 and invoiced 11 days ago.
        if (status >= jsCompleted) {
            j.JobDone = daysAgo(age - 3, 15, 40);
            j.Solution = i % 2 ? "Replaced the faulty part and tested for 24 hours"
                               : "Cleaned, repasted and updated the firmware";
        }
        if (status >= jsInvoiced) j.JobInvoiced = daysAgo(age - 4, 11, 0);
        if (status >= jsFinalised) j.JobFinalised = daysAgo(age - 6, 16, 30);
        j.CreatedBy = j.EditedBy = by;
        TID jobId = s.job.CreateJob(j);

        // One to three lines a job, taken from neighbouring stock items and wrapping at the end of
        // the list. Job 5 has three lines, from items 5, 6 and 0. As there are seven items, no job
        // has the same one twice.
        for (int k = 0; k < 1 + i % 3; ++k) {
            TID stockId = general[std::size_t((i + k) % general.size())];
            TOrmStock st;
            // Read back from the store because the line keeps its own copy of model, description
            // and price beside the stock ID.
            s.stock.ReadStock(stockId, st);
            TOrmJobItem item;
            item.JobID = jobId;
            item.StockID = stockId;
            item.ModelNo = st.ModelNo;
            item.Description = st.Descr;
            item.SalePrice = st.SalePrice;
            // Items not counted in pieces, here the tube and the litre, get a fractional quantity.
            item.Quantity = st.StockUnit == "ea" ? 1 : 0.5;
            item.CreatedBy = item.EditedBy = j.Technician;
            s.jobItem.CreateJobItem(item);
        }
        // Reports go to jobs 0, 4, 8 and 12, and the photos below to 1, 6 and 11, so no job gets
        // both. The file names contain the job's ID, which is known only after CreateJob.
        if (i % 4 == 0) {
            TOrmJobDoc d;
            d.JobID = jobId;
            attach(s.jobDoc, d,
                   {"Report", "job-" + std::to_string(jobId) + "-report.pdf", ".pdf",
                    demoPdf("Repair report for job " + std::to_string(jobId))});
        }
        if (i % 5 == 1) {
            TOrmJobDoc d;
            d.JobID = jobId;
            // The blue value grows with the job to tell the pictures apart. It reaches 150 at job
            // 11, well within a byte.
            attach(s.jobDoc, d,
                   {"Photo", "job-" + std::to_string(jobId) + "-before.png", ".png",
                    demoPng(120, 120, std::uint8_t(40 + i * 10), 64)});
        }
    }

    // Sites with the equipment installed there (stock lines with quantities
    // and prices) and their documents; the last one is closed (inactive).
    struct SiteLine {
        TID stock;
        double quantity;
        const char* notes;
    };
    struct DemoSite {
        const char *name, *notes;
        bool active;
        std::vector<SiteLine> lines;
        std::vector<DemoFile> docs;
    };
    // The braces fill the fields by position: name, notes, active, lines, documents. The notes on
    // the lines describe the item at that index, so they have to change together with the order of
    // general and serial.
    const std::vector<DemoSite> sites = {
        {"Head office, Bree Street",
         "Reception and two boardrooms; keys at the front desk",
         true,
         {{general[0], 4, "Boardroom displays"},
          {general[4], 2, "Spare chargers at reception"},
          {general[2], 1, "Upgrade of the reception PC"},
          {serial[1], 1, "Loan laptop for the manager"}},
         {{"Floor plan", "head-office-floor-plan.pdf", ".pdf",
           demoPdf("Floor plan: Head office, Bree Street")},
          {"Photo", "head-office-rack.png", ".png", demoPng(60, 110, 170, 64)}}},
        {"Warehouse, Montague Gardens",
         "Dispatch office and scanner stations",
         true,
         {{general[0], 6, "Scanner stations"},
          {serial[0], 1, "Dispatch manager's laptop"},
          {general[6], 0.75, "Cleaning of the label printers"}},
         {{"Floor plan", "warehouse-floor-plan.pdf", ".pdf",
           demoPdf("Floor plan: Warehouse, Montague Gardens")},
          {"Service report", "warehouse-service-2024.pdf", ".pdf", demoPdf("Service report: Warehouse")}}},
        {"Branch, Stellenbosch",
         "",
         true,
         {{general[0], 2, ""}, {general[6], 0.5, "Cleaned the server room keyboards"}},
         {{"Photo", "stellenbosch-counter.png", ".png", demoPng(170, 120, 50, 48)}}},
        {"Old depot, Epping",
         "Closed; equipment collected",
         false,
         {{general[0], 1, ""}},
         {{"Handover", "epping-handover.pdf", ".pdf", demoPdf("Handover: Old depot, Epping")}}},
    };
    for (const DemoSite& ds : sites) {
        TOrmSite site;
        site.Name = ds.name;
        site.Notes = ds.notes;
        site.IsActive = ds.active;
        site.CreatedBy = site.EditedBy = by;
        const TID siteId = s.site.CreateSite(site);
        // Unlike a job line, a site line also copies the serial number, which stays empty for
        // general stock. The stock record is declared inside the loop so that nothing carries over
        // from the line before.
        for (const SiteLine& line : ds.lines) {
            TOrmStock st;
            s.stock.ReadStock(line.stock, st);
            TOrmSiteItem item;
            item.SiteID = siteId;
            item.StockID = line.stock;
            item.ModelNo = st.ModelNo;
            item.Description = st.Descr;
            item.SerialNo = st.SerialNo;
            item.SalePrice = st.SalePrice;
            item.Quantity = line.quantity;
            item.Notes = line.notes;
            item.CreatedBy = item.EditedBy = by;
            s.siteItem.CreateSiteItem(item);
        }
        for (const DemoFile& file : ds.docs) {
            TOrmSiteDoc d;
            d.SiteID = siteId;
            attach(s.siteDoc, d, file);
        }
    }
}

namespace {

// n/10 sites (at least one), n site lines spread ten to a site and one
// document per site, all sharing one small stored file.
void addBulkSites(Tx& tx, std::size_t n, const std::vector<TID>& stock, TTimeLog now) {
    // Rounds up, so a last site takes the remainder. For n = 25 there are 3 sites, with 10, 10 and
    // 5 lines.
    const std::size_t siteCount = (n + 9) / 10;
    std::vector<TID> sites;
    sites.reserve(siteCount);
    for (std::size_t i = 0; i < siteCount; ++i) {
        TOrmSite site;
        site.Name = "Bulk site " + std::to_string(100000 + i);
        site.Notes = i % 2 ? "Access through the loading bay; ask for the facilities manager" : "";
        site.IsActive = true; // every one listed: the view's load is the bulk size
        site.CreatedOn = site.EditedOn = now;
        site.CreatedBy = site.EditedBy = "bulk";
        sites.push_back(tx.insert(site));
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Steps through the stock by 13 so that neighbouring lines show different items. When n is
        // not a multiple of 13 each item is used exactly once; for n = 26 only items 0 and 13
        // would come up.
        const std::size_t s = (i * 13) % n;
        TOrmSiteItem it;
        it.SiteID = sites[i / 10];
        it.StockID = stock[s];
        it.LineNo = std::int64_t(i % 10 + 1);
        // Maker and model are worked out from s with the formulas addBulkData used for that stock
        // row, which saves reading it back. A change to either formula has to be made in both
        // places.
        it.Manufact = "Maker " + std::to_string(s % 25);
        it.ModelNo = "BLK-" + std::to_string(100000 + s);
        it.Description =
            "Installed unit " + std::to_string(i) + " of generated stock item " + std::to_string(s);
        // The first part equals the sale price of stock item s; the second adds up to 9900 raw
        // units, so that lines differ in price from their item.
        it.SalePrice = Currency::fromRaw(std::int64_t(1500 + s % 9000) * 10000 + std::int64_t(i % 100) * 100);
        it.Quantity = i % 7 == 3 ? 0.5 : double(1 + i % 4);
        it.CreatedOn = it.EditedOn = now;
        it.CreatedBy = it.EditedBy = "bulk";
        tx.insert(it);
    }
    const std::string content = demoPdf("Site survey");
    // Worked out once before the loop, since the content is the same for each document.
    const std::string checkSum = sha256Hex(content);
    for (std::size_t i = 0; i < siteCount; ++i) {
        TOrmSiteDoc d;
        d.SiteID = sites[i];
        d.DocType = "Site survey";
        d.FileName = "survey-" + std::to_string(100000 + i) + ".pdf";
        d.FileExt = ".pdf";
        d.FileSize = std::int64_t(content.size());
        d.FileDate = now;
        d.CheckSum = checkSum;
        d.CreatedOn = d.EditedOn = now;
        d.CreatedBy = d.EditedBy = "bulk";
        const TID id = tx.insert(d);
        // The content is stored under the document's ID, so the row has to be inserted first.
        tx.putContent<TOrmSiteDoc>(id, content);
    }
}

} // namespace

// Zero returns at once, because the remainders by n further down would divide by zero. The fields
// that look random follow from the row number, so the same n gives the same texts and amounts each
// time; only the creation and file times differ.
void addBulkData(Store& store, std::size_t n) {
    if (n == 0) return;
    // Appends words, starting at one chosen by i, until the text is long enough, then cuts it to
    // exactly len characters. text("Note", 0, 30) gives "Note 0 repair laptop screen ba".
    auto text = [](const char* stem, std::size_t i, std::size_t len) {
        std::string s = std::string(stem) + " " + std::to_string(i) + " ";
        static const char* words[] = {"repair",   "laptop",   "screen",  "battery",  "replaced",
                                      "tested",   "customer", "collect", "warranty", "quote",
                                      "approved", "keyboard", "hinge",   "board"};
        for (std::size_t w = i; s.size() < len; ++w)
            s += std::string(words[w % 14]) + " ";
        s.resize(len);
        return s;
    };
    const TTimeLog now = TimeLogNowUtc();
    // One write takes in the stock, jobs, lines and sites, as the later rows need the IDs of the
    // earlier ones. The statistics are gathered after it has ended.
    store.write([&](Tx& tx) {
        std::vector<TID> stock, jobs;
        stock.reserve(n);
        jobs.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            TOrmStock st;
            st.Category = "Bulk category " + std::to_string(i % 40);
            // Counting from 100000 keeps the numbers six digits wide up to 900000 rows, so sorting
            // them as text also sorts them by number.
            st.ModelNo = "BLK-" + std::to_string(100000 + i);
            st.Manufact = "Maker " + std::to_string(i % 25);
            st.Descr = text("Generated stock item", i, 40);
            st.CostPrice = Currency::fromRaw(std::int64_t(1000 + i % 9000) * 10000);
            st.SalePrice = Currency::fromRaw(std::int64_t(1500 + i % 9000) * 10000);
            // Levels go from 0 to 49 against a minimum of 5, so one item in ten is below it.
            st.LevelCurr = double(i % 50);
            st.LevelMin = 5;
            st.LevelMax = 60;
            st.StockUnit = "ea";
            st.Bin = "BULK-" + std::to_string(i % 30);
            st.Supplier = "Bulk supplier " + std::to_string(i % 12);
            st.Notes = text("Note", i, 30);
            st.CreatedOn = st.EditedOn = now;
            st.CreatedBy = st.EditedBy = "bulk";
            stock.push_back(tx.insert(st));
            // The row was inserted directly, so the move from 0 to its opening level is recorded
            // here, in the same write as the row.
            recordStockMove(tx, stock.back(), 0, st.LevelCurr, {StockMoveReason::OpeningLevel}, st.CreatedBy);
        }
        for (std::size_t i = 0; i < n; ++i) {
            TOrmJob j;
            // Account number and email repeat with the same period of 5000, so they stay paired.
            // First names and surnames repeat after 977 and 1229 rows; both are primes, so a full
            // name comes back only after 1200733 jobs.
            j.AccNo = "B" + std::to_string(100000 + i % 5000);
            j.FirstName = "First" + std::to_string(i % 977);
            j.Surname = "Surname" + std::to_string(i % 1229);
            j.Company = i % 3 ? "Company " + std::to_string(i % 331) + " (Pty) Ltd" : "";
            j.VatNo = i % 3 ? "4" + std::to_string(100000000 + i) : "";
            j.Email = "client" + std::to_string(i % 5000) + "@mail.example";
            j.Address = std::to_string(1 + i % 200) + " Main Road\r\nObservatory\r\nCape Town\r\n7925";
            // The remainder keeps the number at seven digits, at most 9999998.
            j.CellNo = "+27 82 " + std::to_string(1000000 + i % 8999999);
            j.Technician = i % 2 ? "thandi" : "pieter";
            j.FaultDescr = text("Fault", i, 90);
            j.Solution = i % 4 ? text("Solution", i, 80) : "";
            j.VAT = Currency::fromRaw(150000);
            // The dates start from a fixed day and not from today, cover 900 days and then repeat.
            // The fraction 0.375 is nine in the morning.
            j.JobLogged = TDateTime{45000.0 + double(i % 900) + 0.375};
            // The cast takes the values 0 to 3 in turn, so the four statuses must keep those
            // values. The comparisons below then give each job the dates that its status calls
            // for.
            j.JobStatus = TJobStatus(i % 4);
            if (j.JobStatus >= jsCompleted) j.JobDone = TDateTime{j.JobLogged.value + 3};
            if (j.JobStatus >= jsInvoiced) j.JobInvoiced = TDateTime{j.JobLogged.value + 4};
            if (j.JobStatus >= jsFinalised) j.JobFinalised = TDateTime{j.JobLogged.value + 6};
            j.JobStart = TDateTime{j.JobLogged.value + 1};
            j.Notes = text("Notes", i, 60);
            j.CreatedOn = j.EditedOn = now;
            j.CreatedBy = j.EditedBy = "bulk";
            jobs.push_back(tx.insert(j));
        }
        for (std::size_t i = 0; i < 3 * n; ++i) {
            TOrmJobItem it;
            it.JobID = jobs[i / 3];
            // Steps of 7 spread the lines over the stock: with n = 10 the first job gets items 0,
            // 7 and 4. The maker and model below repeat the same index so that they describe this
            // item.
            it.StockID = stock[(i * 7) % n];
            it.LineNo = std::int64_t(i % 3 + 1);
            it.Manufact = "Maker " + std::to_string(((i * 7) % n) % 25);
            it.ModelNo = "BLK-" + std::to_string(100000 + (i * 7) % n);
            it.Description = text("Line", i, 40);
            it.SalePrice = Currency::fromRaw(std::int64_t(1500 + i % 9000) * 10000);
            it.Quantity = double(1 + i % 3);
            it.CreatedOn = it.EditedOn = now;
            it.CreatedBy = it.EditedBy = "bulk";
            tx.insert(it);
        }
        addBulkSites(tx, n, stock, now);
        return true;
    });
    // The planner's statistics for the new sizes.
    store.analyze();
}

} // namespace vantorly::server
