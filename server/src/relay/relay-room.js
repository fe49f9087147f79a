// The "relay" room: rooms made and joined by name, players and room
// properties, a master client handed on when it goes, events and remote
// calls forwarded with the sender's actor number, and seats kept for a
// player time-out. Clients come in only through the relay routes
// (routes.js), which ask the room to admit them first; the room never runs
// game rules, it forwards.
//
// Everything a member hears goes out as a message, in the order the room
// sends it: a joining client gets its "joined" snapshot first, then any
// cached calls, then what follows.
import { ErrorCode, Room, ServerError, logger } from '@colyseus/core';
import { RelayPlayerState, RelayState } from './schema.js';

export const RELAY_ERROR = {
  nameTaken: 1, roomFull: 2, roomClosed: 3, roomNotFound: 4, noMatch: 5, notInactive: 6, refused: 7,
};

const MAX_KEY = 64;
const MAX_VALUE = 16 * 1024;
const MAX_KEYS = 64;
const MAX_NAME = 64;
const MAX_TEXT = 128;
// A seat reservation not used in this time no longer counts against the seats.
const ADMISSION_MS = 20000;

const isText = (v, max) => typeof v === 'string' && v.length > 0 && v.length <= max;
const isWhole = (v, min, max) => Number.isInteger(v) && v >= min && v <= max;
const refusal = (code, error) => ({ code, error });

// A property map as the clients send it: key -> encoded value, or null to
// remove. Null when it is not one.
export function readProps(value, { allowNull = true } = {}) {
  if (value === undefined) return {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const keys = Object.keys(value);
  if (keys.length > MAX_KEYS) return null;
  const out = {};
  for (const key of keys) {
    const v = value[key];
    if (!isText(key, MAX_KEY)) return null;
    if (v === null && allowNull) out[key] = null;
    else if (typeof v === 'string' && v.length <= MAX_VALUE) out[key] = v;
    else return null;
  }
  return out;
}

// A property map sent inside a text field (messages carry flat fields).
function readPropsText(text, options) {
  if (text === undefined) return {};
  if (typeof text !== 'string' || text.length > MAX_KEYS * (MAX_KEY + MAX_VALUE)) return null;
  try {
    return readProps(JSON.parse(text), options);
  } catch {
    return null;
  }
}

// The room options of a create, or an error text.
export function readRoomOptions(o = {}) {
  if (!o || typeof o !== 'object') return { error: 'The room options are not an object.' };
  const maxPlayers = o.maxPlayers ?? 0;
  if (!isWhole(maxPlayers, 0, 255)) return { error: 'maxPlayers must be a whole number from 0 to 255.' };
  const playerTtlMs = o.playerTtlMs ?? 0;
  if (!isWhole(playerTtlMs, -1, 2 ** 31 - 1)) return { error: 'playerTtlMs must be a whole number from -1.' };
  const emptyRoomTtlMs = o.emptyRoomTtlMs ?? 0;
  if (!isWhole(emptyRoomTtlMs, 0, 2 ** 31 - 1)) return { error: 'emptyRoomTtlMs must be a whole number from 0.' };
  for (const flag of ['isOpen', 'isVisible', 'cleanupCacheOnLeave'])
    if (o[flag] !== undefined && typeof o[flag] !== 'boolean') return { error: `${flag} must be true or false.` };
  const listed = o.listed ?? [];
  if (!Array.isArray(listed) || listed.length > MAX_KEYS || !listed.every((k) => isText(k, MAX_KEY)))
    return { error: 'listed must be a list of property names.' };
  const masterOnly = o.masterOnly ?? [];
  if (!Array.isArray(masterOnly) || masterOnly.length > MAX_KEYS || !masterOnly.every((k) => isText(k, MAX_KEY)))
    return { error: 'masterOnly must be a list of property names.' };
  const props = readProps(o.props, { allowNull: false });
  if (!props) return { error: 'The room properties are malformed.' };
  return {
    maxPlayers, playerTtlMs, emptyRoomTtlMs, listed: [...new Set(listed)], masterOnly: [...new Set(masterOnly)], props,
    isOpen: o.isOpen ?? true, isVisible: o.isVisible ?? true, cleanupCacheOnLeave: o.cleanupCacheOnLeave ?? true,
  };
}

// Who is asking for a seat, or an error text.
export function readPlayer(o = {}) {
  if (!o || typeof o !== 'object') return { error: 'The player is not an object.' };
  if (!isText(o.userId, MAX_TEXT)) return { error: 'A user id is required.' };
  if (o.nickName !== undefined && (typeof o.nickName !== 'string' || o.nickName.length > MAX_TEXT))
    return { error: 'nickName must be a text.' };
  const props = readProps(o.props, { allowNull: false });
  if (!props) return { error: 'The player properties are malformed.' };
  return { userId: o.userId, nickName: o.nickName ?? '', props };
}

export const isRoomName = (name) => isText(name, MAX_NAME) && !/[/?#%\\\s]/.test(name);

// Merges `changes` into `map` (a plain object; null removes); returns what changed.
function merge(map, changes) {
  const changed = {};
  for (const [k, v] of Object.entries(changes)) {
    if (v === null) {
      if (k in map) {
        delete map[k];
        changed[k] = null;
      }
    } else if (map[k] !== v) {
      map[k] = v;
      changed[k] = v;
    }
  }
  return changed;
}

// Whether every expected key holds the expected value (null: absent).
function holds(map, expected) {
  return Object.entries(expected).every(([k, v]) => (v === null ? !(k in map) : map[k] === v));
}

let createdCounter = 0;

export function createRelayRoom() {
  return class RelayRoom extends Room {
    // The standard matchmaking routes do not admit into relay rooms.
    static async onAuth() {
      throw new ServerError(ErrorCode.AUTH_FAILED, 'Relay rooms are joined through the relay routes.');
    }

    onCreate(options) {
      if (!isRoomName(options?.name)) throw new ServerError(ErrorCode.APPLICATION_ERROR, 'The room name is malformed.');
      const read = readRoomOptions(options.options);
      if (read.error) throw new ServerError(ErrorCode.APPLICATION_ERROR, read.error);
      this.roomId = options.name;
      this.autoDispose = false;
      this.options = read;
      this.props = { ...read.props };
      this.members = new Map();    // actor -> member
      this.sessions = new Map();   // sessionId -> actor
      this.admitted = new Map();   // sessionId -> { mode, userId, timer }
      this.cached = [];            // { kind: 'rpc'|'event', message, from }
      this.level = '';
      this.nextActor = 1;
      this.master = 0;
      this.open = read.isOpen;
      this.visible = read.isVisible;
      this.createdAt = Date.now() * 1000 + (createdCounter++ % 1000);
      this.setState(new RelayState());
      Object.assign(this.state, { name: this.roomId, open: this.open, visible: this.visible, maxPlayers: read.maxPlayers });
      for (const [k, v] of Object.entries(this.props)) this.state.props.set(k, v);
      if (!this.visible) this.setPrivate(true);
      if (!this.open) this.lock();
      this.publish();
      // The creator has the admission time to arrive; an empty room then goes.
      this.armEmptyTimer(Math.max(this.options.emptyRoomTtlMs, ADMISSION_MS));

      const member = (handler) => (client, payload) => {
        const m = this.memberOf(client);
        if (!m) return;
        try {
          handler(m, payload && typeof payload === 'object' ? payload : {}, client);
        } catch (error) {
          logger.warn(`[relay] ${this.roomId}: a message from actor ${m.actor} failed: ${error.message}`);
        }
      };
      this.onMessage('leave', member((m, p) => { m.leaveInactive = p.inactive !== false; }));
      this.onMessage('props.room', member((m, p, client) => this.setRoomProps(m, p, client)));
      this.onMessage('props.player', member((m, p, client) => this.setPlayerProps(m, p, client)));
      this.onMessage('flags', member((m, p) => this.setFlags(p)));
      this.onMessage('nick', member((m, p) => {
        if (typeof p.name !== 'string' || p.name.length > MAX_TEXT) return this.ignore(m, 'a malformed nickname');
        m.nickName = p.name;
        this.state.players.get(String(m.actor)).nickName = p.name;
        this.toActive('nick', { actor: m.actor, name: p.name }, m.actor);
      }));
      this.onMessage('event', member((m, p) => this.forwardEvent(m, p)));
      this.onMessage('rpc', member((m, p) => this.forwardRpc(m, p)));
      this.onMessage('rpc.clear', member((m) => {
        this.cached = this.cached.filter((c) => c.from !== m.actor || c.kind !== 'rpc');
      }));
      this.onMessage('level', member((m, p) => {
        if (m.actor !== this.master) return this.ignore(m, 'a scene load from a member who is not the master');
        if (!isText(p.scene, MAX_TEXT)) return this.ignore(m, 'a malformed scene load');
        this.level = p.scene;
        this.toActive('level', { scene: p.scene }, m.actor);
      }));
      this.onMessage('*', (client, type) => {
        logger.warn(`[relay] ${this.roomId}: unknown message "${String(type).slice(0, 32)}" ignored`);
      });
    }

    ignore(m, what) {
      logger.warn(`[relay] ${this.roomId}: ${what} from actor ${m.actor} ignored`);
    }

    memberOf(client) {
      const actor = this.sessions.get(client.sessionId);
      const m = actor !== undefined ? this.members.get(actor) : undefined;
      return m && m.client === client ? m : undefined;
    }

    activeMembers() {
      return [...this.members.values()].filter((m) => m.client);
    }

    toActive(type, message, except = 0) {
      for (const m of this.members.values()) if (m.client && m.actor !== except) m.client.send(type, message);
    }

    player(m) {
      return { actor: m.actor, userId: m.userId, nickName: m.nickName, props: m.props, inactive: !m.client };
    }

    snapshot() {
      return {
        name: this.roomId, maxPlayers: this.options.maxPlayers, open: this.open, visible: this.visible,
        playerTtlMs: this.options.playerTtlMs, emptyRoomTtlMs: this.options.emptyRoomTtlMs,
        props: this.props, listed: this.options.listed, master: this.master,
        players: [...this.members.values()].sort((a, b) => a.actor - b.actor).map((m) => this.player(m)),
      };
    }

    // The lobby listing and what random joins match on.
    publish() {
      const listed = {};
      for (const key of this.options.listed) if (key in this.props) listed[key] = this.props[key];
      return this.setMetadata({
        relay: true, open: this.open, visible: this.visible, maxPlayers: this.options.maxPlayers,
        players: this.members.size, listed, props: this.props, createdAt: this.createdAt,
      });
    }

    // ---- admission (called by the routes, possibly from another process) ----

    seatsTaken() {
      let pending = 0;
      for (const a of this.admitted.values()) if (a.mode !== 'rejoin') pending += 1;
      return this.members.size + pending;
    }

    admit(sessionId, mode, userId) {
      const name = this.roomId;
      if (mode === 'rejoin') {
        const seat = [...this.members.values()].find((m) => !m.client && m.userId === userId);
        const taken = [...this.admitted.values()].some((a) => a.mode === 'rejoin' && a.userId === userId);
        if (!seat || taken) return refusal(RELAY_ERROR.notInactive, `No inactive seat of ${userId} in ${name}.`);
      } else if (mode === 'join' || mode === 'random') {
        if (!this.open) return refusal(RELAY_ERROR.roomClosed, `Room ${name} is closed.`);
        if (mode === 'random' && !this.visible) return refusal(RELAY_ERROR.noMatch, 'No open room matches.');
        if (this.options.maxPlayers !== 0 && this.seatsTaken() >= this.options.maxPlayers)
          return refusal(RELAY_ERROR.roomFull, `Room ${name} is full.`);
      } else if (mode !== 'create' || this.members.size > 0 || this.admitted.size > 0) {
        return refusal(RELAY_ERROR.refused, 'The room cannot be joined that way.');
      }
      const timer = setTimeout(() => this.admitted.delete(sessionId), ADMISSION_MS);
      this.admitted.set(sessionId, { mode, userId, timer });
      return { ok: true };
    }

    onJoin(client, options) {
      const admission = this.admitted.get(client.sessionId);
      if (!admission) throw new ServerError(ErrorCode.APPLICATION_ERROR, 'Not admitted to this room.');
      clearTimeout(admission.timer);
      this.admitted.delete(client.sessionId);
      const who = readPlayer(options);
      if (who.error || who.userId !== admission.userId)
        throw new ServerError(ErrorCode.APPLICATION_ERROR, who.error ?? 'Another user than the one admitted.');
      let m;
      if (admission.mode === 'rejoin') {
        m = [...this.members.values()].find((x) => !x.client && x.userId === who.userId);
        if (!m) throw new ServerError(ErrorCode.APPLICATION_ERROR, `No inactive seat of ${who.userId} in ${this.roomId}.`);
        clearTimeout(m.ttlTimer);
        m.nickName = who.nickName;
        merge(m.props, who.props);
      } else {
        m = { actor: this.nextActor++, userId: who.userId, nickName: who.nickName, props: { ...who.props } };
        this.members.set(m.actor, m);
        this.state.players.set(String(m.actor), new RelayPlayerState());
      }
      m.client = client;
      m.leaveInactive = true;
      this.sessions.set(client.sessionId, m.actor);
      this.syncPlayer(m);
      this.clearEmptyTimer();
      const master = this.members.get(this.master);
      if (!master || !master.client) this.setMaster(m.actor, false);
      client.send('joined', {
        room: this.snapshot(), actor: m.actor, created: admission.mode === 'create', level: this.level, time: Date.now(),
      });
      for (const c of this.cached) client.send(c.kind, c.message);
      this.toActive('entered', this.player(m), m.actor);
      this.publish();
    }

    onLeave(client, code) {
      const actor = this.sessions.get(client.sessionId);
      this.sessions.delete(client.sessionId);
      const m = actor !== undefined ? this.members.get(actor) : undefined;
      if (!m || m.client !== client) return;
      // A drop keeps the seat; a leave keeps it only when the player asked.
      const consented = code === 4000;
      const keep = (!consented || m.leaveInactive) && this.options.playerTtlMs !== 0;
      this.removeMember(m, keep);
    }

    removeMember(m, keepInactive) {
      m.client = undefined;
      if (keepInactive) {
        if (this.options.playerTtlMs > 0)
          m.ttlTimer = setTimeout(() => this.removeMember(m, false), this.options.playerTtlMs);
        this.syncPlayer(m);
      } else {
        clearTimeout(m.ttlTimer);
        this.members.delete(m.actor);
        this.state.players.delete(String(m.actor));
        if (this.options.cleanupCacheOnLeave) this.cached = this.cached.filter((c) => c.from !== m.actor);
      }
      this.toActive('gone', { actor: m.actor, inactive: keepInactive });
      if (this.master === m.actor) {
        const next = this.activeMembers().sort((a, b) => a.actor - b.actor)[0];
        if (next) this.setMaster(next.actor, true);
      }
      if (this.activeMembers().length === 0 && !this.emptyTimer) this.armEmptyTimer(this.options.emptyRoomTtlMs);
      this.publish();
    }

    setMaster(actor, announce) {
      this.master = actor;
      this.state.master = actor;
      if (announce) this.toActive('master', { actor });
    }

    syncPlayer(m) {
      const s = this.state.players.get(String(m.actor));
      if (!s) return;
      Object.assign(s, { actor: m.actor, userId: m.userId, nickName: m.nickName, active: !!m.client });
      s.props.clear();
      for (const [k, v] of Object.entries(m.props)) s.props.set(k, v);
    }

    armEmptyTimer(ms) {
      this.clearEmptyTimer();
      this.emptyTimer = setTimeout(() => {
        this.emptyTimer = undefined;
        if (this.activeMembers().length === 0) this.disconnect();
      }, ms);
    }

    clearEmptyTimer() {
      clearTimeout(this.emptyTimer);
      this.emptyTimer = undefined;
    }

    // ---- properties and flags ----

    setRoomProps(m, p, client) {
      const props = readPropsText(p.props);
      const expected = readPropsText(p.expected);
      if (!props || !expected) return this.ignore(m, 'malformed room properties');
      // Keys the room's creator gave to the master alone (results, fees): a
      // write naming one of them from anyone else is dropped whole.
      if (m.actor !== this.master && Object.keys(props).some((k) => this.options.masterOnly.includes(k)))
        return this.ignore(m, 'a write of master-only room properties from a member who is not the master');
      if (!holds(this.props, expected)) {
        client.send('props.refused', { actor: 0, props: p.props });
        return;
      }
      const changed = merge(this.props, props);
      if (Object.keys(changed).length === 0) return;
      this.state.props.clear();
      for (const [k, v] of Object.entries(this.props)) this.state.props.set(k, v);
      this.toActive('props.room', { changed, by: m.actor });
      this.publish();
    }

    setPlayerProps(m, p, client) {
      const props = readPropsText(p.props);
      const expected = readPropsText(p.expected);
      if (!props || !expected || !Number.isInteger(p.actor)) return this.ignore(m, 'malformed player properties');
      const target = this.members.get(p.actor);
      if (!target) return;
      if (!holds(target.props, expected)) {
        client.send('props.refused', { actor: p.actor, props: p.props });
        return;
      }
      const changed = merge(target.props, props);
      if (Object.keys(changed).length === 0) return;
      this.syncPlayer(target);
      this.toActive('props.player', { actor: target.actor, changed, by: m.actor });
    }

    setFlags(p) {
      if (p.open !== undefined && typeof p.open !== 'boolean') return;
      if (p.visible !== undefined && typeof p.visible !== 'boolean') return;
      if (p.open !== undefined && p.open !== this.open) {
        this.open = p.open;
        if (this.open) this.unlock();
        else this.lock();
      }
      const hide = p.visible === false && this.visible;
      const show = p.visible === true && !this.visible;
      if (p.visible !== undefined) this.visible = p.visible;
      Object.assign(this.state, { open: this.open, visible: this.visible });
      this.toActive('flags', { open: this.open, visible: this.visible });
      // The lobby hears of a room turning private only before it is private.
      this.publish().then(() => {
        if (hide && !this.visible) this.setPrivate(true);
        if (show && this.visible) this.setPrivate(false);
      });
    }

    // ---- events and remote calls ----

    receivers(m, to, actors) {
      const active = this.activeMembers();
      switch (to) {
        case 'all': return active;
        case 'master': return active.filter((x) => x.actor === this.master);
        case 'actors': {
          if (typeof actors !== 'string' || actors.length > 1024) return null;
          const wanted = new Set(actors.split(',').map(Number));
          return active.filter((x) => wanted.has(x.actor));
        }
        case 'others':
        case undefined: return active.filter((x) => x.actor !== m.actor);
        default: return null;
      }
    }

    forwardEvent(m, p) {
      if (!isWhole(p.code, 0, 255)) return this.ignore(m, 'an event without a code');
      if (p.data !== undefined && (typeof p.data !== 'string' || p.data.length > MAX_VALUE * 4))
        return this.ignore(m, 'a malformed event content');
      const to = this.receivers(m, p.to, p.actors);
      if (!to) return this.ignore(m, 'an event to unknown receivers');
      const message = { code: p.code, data: p.data ?? '', from: m.actor };
      if (p.cache === true) this.cached.push({ kind: 'event', message, from: m.actor });
      for (const x of to) x.client.send('event', message);
    }

    forwardRpc(m, p) {
      if (!Number.isInteger(p.view) || !isText(p.method, MAX_TEXT)) return this.ignore(m, 'a malformed remote call');
      if (p.args !== undefined && (typeof p.args !== 'string' || p.args.length > MAX_VALUE * 4))
        return this.ignore(m, 'malformed remote-call arguments');
      if (!['all', 'others', 'master'].includes(p.to)) return this.ignore(m, 'a remote call to unknown receivers');
      const message = { view: p.view, method: p.method, args: p.args ?? '', from: m.actor };
      if (p.buffered === true && p.to !== 'master') this.cached.push({ kind: 'rpc', message, from: m.actor });
      // The sender runs its own call; the others hear it.
      for (const x of this.activeMembers()) {
        if (x.actor === m.actor) continue;
        if (p.to === 'master' && x.actor !== this.master) continue;
        x.client.send('rpc', message);
      }
    }

    onDispose() {
      this.clearEmptyTimer();
      for (const a of this.admitted.values()) clearTimeout(a.timer);
      for (const m of this.members.values()) clearTimeout(m.ttlTimer);
    }
  };
}
