/*
 * Holds the fixed French refusals that callers of the engine bridge pass back unchanged. Each is
 * an inline constexpr pointer, so every file that includes this header shares one definition.
 */
#pragma once

// The French sentences that the engine bridge's callers answer unchanged.
namespace vorlane::engine_messages {

inline constexpr const char* unavailable = "Moteur indisponible.";
inline constexpr const char* cannot_launch =
    "Impossible de lancer le moteur Node.js. Vérifiez l’installation et le build du moteur.";
inline constexpr const char* no_channel = "Canal moteur indisponible.";
inline constexpr const char* invalid_request = "Requête invalide.";
inline constexpr const char* stopped = "Moteur arrêté.";
inline constexpr const char* unreadable_reply = "Réponse moteur inaccessible.";
inline constexpr const char* quit_before_reply =
    "Le processus moteur a quitté avant de répondre. Vérifiez les ressources installées.";
inline constexpr const char* invalid_reply = "Réponse moteur invalide.";
// This is the only message here that asks for the engine to be restarted.
inline constexpr const char* timed_out = "Délai moteur dépassé. Redémarrez le moteur.";

}  // namespace vorlane::engine_messages
