/* The interface between the phone and a handset plugin: a shared library that the phone loads
 * with dlopen when the local-machine setting
 * "Software\Zephlin Communications Ltd\USB Drivers 4.02" (unnamed value) names it, either by a
 * path or by a file name in the phone's handset folder (lib/pelmora/handsets).
 *
 * The plugin exports the five functions below with C linkage. It may call the event callback on
 * any thread; the phone hands each event to its window thread. */
#ifndef PELMORA_HANDSET_PLUGIN_H
#define PELMORA_HANDSET_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Handset information, filled by the plugin. */
#define PELMORA_HANDSET_NAME_SIZE 60
#define PELMORA_HANDSET_CALL_KEEPS_CALL 0x01 /* the call key does not hang up during a call */
#define PELMORA_HANDSET_STAR_CALLS 0x04      /* '*' while idle places the call */
#define PELMORA_HANDSET_HASH_CALLS 0x08      /* '#' while idle places the call */
#define PELMORA_HANDSET_NO_ECHO_CANCEL 0x10  /* the handset needs echo cancellation off */

typedef struct pelmora_handset_info {
    char name[PELMORA_HANDSET_NAME_SIZE]; /* zero-terminated */
    unsigned char flags;
} pelmora_handset_info;

/* Event kinds and key codes passed to the callback. */
#define PELMORA_HANDSET_KEY_PRESSED 0
#define PELMORA_HANDSET_KEY_RELEASED 1
/* Keys: 0-9 digits, 10 '*', 11 '#', 12 hook on (hang up), 13 call / off hook, 14 hang up,
 * 15 mute toggle, 16 redial, 17 account page, 18 delete, 19 volume up, 20 volume down,
 * 21 context menu, 22 call list, 23 audio tuning, 24 home page. */

/* Returns 1 when the phone ignores the event (no user logged on), otherwise 0. */
typedef int (*pelmora_handset_event_fn)(void* context, int kind, int key);

/* Commands from the phone (code, value):
 *   7, n  the speaker device in use, 0-based (0 also when automatic)
 *   6, 1  the phone is busy dialling or showing a number (no call in progress)
 *   6, 0  the hook key was put back with nothing to dial
 *   5, 1  a modal dialog opens; 5, 0 it closed
 *   4, 0  the phone window took the keyboard focus
 *   3, 1  a menu opens; 3, 0 it closed
 *   1, 0 / 1, 1 / 2, 0 / 2, 1  no call / a call in progress; not ringing / ringing */
typedef struct pelmora_handset pelmora_handset; /* the plugin's own state */

pelmora_handset* pelmora_handset_create(void); /* NULL: no handset */
int pelmora_handset_set_callback(pelmora_handset* handset, pelmora_handset_event_fn callback, void* context);
int pelmora_handset_get_info(pelmora_handset* handset, pelmora_handset_info* info);
int pelmora_handset_command(pelmora_handset* handset, int code, int value);
/* Stops calling back before it returns. */
void pelmora_handset_release(pelmora_handset* handset);

#ifdef __cplusplus
}
#endif

#endif
