#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct wl_seat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace talvo {

class WaylandClient;

// The clipboard of a wlroots or KDE compositor through its data-control protocol, which
// sets the seat's clipboard without a focused window (Qt's own Wayland clipboard is
// ignored while none of Talvo's windows has the focus). Like the X11 clipboard it is a
// promise: this client stays the owner and hands the text over each time a program
// pastes, until another client takes the clipboard. Main thread only.
class WaylandDataControlPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // Null when the connection offers no seat or no data-control. Should the compositor
    // later end the connection or the data-control, the text goes to fallback instead,
    // so it is never lost.
    static std::unique_ptr<WaylandDataControlPasteboard> create(std::unique_ptr<WaylandClient> client,
                                                                std::unique_ptr<Pasteboard> fallback = nullptr);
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
    WaylandDataControlPasteboard(std::unique_ptr<WaylandClient> client, std::unique_ptr<Pasteboard> fallback,
                                 wl_seat* seat, zwlr_data_control_manager_v1* manager, std::uint32_t version);
    bool usable() const;
    zwlr_data_control_source_v1* offer(const QString& text);
    zwlr_data_control_source_v1* offer(const ClipboardContents& contents);
    void send(zwlr_data_control_source_v1* source, const char* type, int fd);
    void cancelled(zwlr_data_control_source_v1* source);
    void replaceOffer(zwlr_data_control_offer_v1*& slot, zwlr_data_control_offer_v1* offer);

    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<Pasteboard> fallback_;
    wl_seat* seat_;
    zwlr_data_control_manager_v1* manager_;
    std::uint32_t version_;
    zwlr_data_control_device_v1* device_ = nullptr;
    // What each live source of ours hands over, by type.
    std::map<zwlr_data_control_source_v1*, std::map<QString, QByteArray>> sources_;
    // The types each live offer of other clients announced.
    std::map<zwlr_data_control_offer_v1*, std::vector<QString>> offerTypes_;
    zwlr_data_control_source_v1* clipboard_ = nullptr;
    zwlr_data_control_source_v1* primary_ = nullptr;
    // Other clients' current offers; the protocol wants them destroyed when replaced.
    zwlr_data_control_offer_v1* clipboardOffer_ = nullptr;
    zwlr_data_control_offer_v1* primaryOffer_ = nullptr;

    friend struct DataControlCallbacks;
};

}  // namespace talvo
