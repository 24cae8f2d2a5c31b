#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct wl_proxy;
struct wl_seat;

namespace talvo {

class WaylandClient;
struct DataControlProtocol;

// The clipboard of a wlroots or KDE compositor through its data-control protocol, which
// sets the seat's clipboard without a focused window (Qt's own Wayland clipboard is
// ignored while none of Talvo's windows has the focus). Like the X11 clipboard it is a
// promise: this client stays the owner and hands the text over each time a program
// pastes, until another client takes the clipboard. Both versions of the protocol, the
// standard ext-data-control-v1 and its wlroots forerunner, are the same messages under
// other names, so one implementation speaks either. Main thread only.
class WaylandDataControlPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    enum class Protocol {
        Wlr,  // zwlr_data_control_manager_v1
        Ext,  // ext_data_control_manager_v1
    };

    // Null when the connection offers no seat or not this data-control. Should the
    // compositor later end the connection or the data-control, the text goes to fallback
    // instead, so it is never lost.
    static std::unique_ptr<WaylandDataControlPasteboard> create(std::unique_ptr<WaylandClient> client,
                                                                std::unique_ptr<Pasteboard> fallback = nullptr,
                                                                Protocol protocol = Protocol::Wlr);
    ~WaylandDataControlPasteboard() override;

    void setString(const QString& text) override;
    // Where the compositor has a primary selection (data-control version 2).
    void setSelection(const QString& text) override;

    // Another client's formats are read through pipes, each within a deadline.
    ClipboardContents contents() override;
    void setContents(const ClipboardContents& contents) override;
    bool holdsOwnContents() override;

    // Whether the clipboard still holds the text set last (no other client took it).
    bool ownsClipboard() const { return clipboard_ != nullptr; }

private:
    // The protocol's objects are held as the proxies they are; protocol_ knows their
    // requests under this protocol's names.
    WaylandDataControlPasteboard(std::unique_ptr<WaylandClient> client, std::unique_ptr<Pasteboard> fallback,
                                 const DataControlProtocol& protocol, wl_seat* seat, wl_proxy* manager,
                                 std::uint32_t version);
    bool usable() const;
    bool hasPrimarySelection() const;
    wl_proxy* offer(const QString& text);
    wl_proxy* offer(const ClipboardContents& contents);
    void send(wl_proxy* source, const char* type, int fd);
    void cancelled(wl_proxy* source);
    void replaceOffer(wl_proxy*& slot, wl_proxy* offer);

    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<Pasteboard> fallback_;
    const DataControlProtocol& protocol_;
    wl_seat* seat_;
    wl_proxy* manager_;
    std::uint32_t version_;
    wl_proxy* device_ = nullptr;
    // What each live source of ours hands over, by type.
    std::map<wl_proxy*, std::map<QString, QByteArray>> sources_;
    // The types each live offer of other clients announced.
    std::map<wl_proxy*, std::vector<QString>> offerTypes_;
    wl_proxy* clipboard_ = nullptr;
    wl_proxy* primary_ = nullptr;
    // Other clients' current offers; the protocol wants them destroyed when replaced.
    wl_proxy* clipboardOffer_ = nullptr;
    wl_proxy* primaryOffer_ = nullptr;

    friend struct DataControlCallbacks;
};

}  // namespace talvo
