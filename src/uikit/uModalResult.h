#pragma once
// Results of the modal dialogs, as their class-level operations return them.
// mrOk equals QDialog::Accepted, so exec() results compare directly.
namespace vantorly {

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

} // namespace vantorly
