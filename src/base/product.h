#pragma once
// The product's identity values, defined once: the names handed to Qt at start-up, the name in
// every text, window title and file description that names the product, and the addresses
// shown to the user. Settings never use these names: every store is opened with the
// organisation and application names of base/settings.h.

namespace orv::product {

inline constexpr char application_name[] = "Orvalis";
inline constexpr char organisation_name[] = "Orvalis";
inline constexpr char organisation_domain[] = "orvalis.example";
// Where users send problem reports (the message window's mail link).
inline constexpr char support_email[] = "support@orvalis.example";
// The product's web address.
inline constexpr char web_address[] = "https://orvalis.example";

} // namespace orv::product
