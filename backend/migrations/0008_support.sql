-- Support tickets and their messages. A user opens a ticket through create_support_ticket (one
-- open ticket at a time), writes messages as sender "user" on their own tickets, closes, reopens
-- and soft-deletes them; the support team answers with the service role as sender "admin".
-- Refusals of these rules are row-level refusals (SQLSTATE 42501), which the program shows as a
-- rule violation.

create table public.support_tickets (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  subject text not null check (char_length(btrim(subject)) between 1 and 120),
  type text not null check (type in ('bug', 'complaint', 'request', 'review', 'thanks')),
  status text not null default 'open' check (status in ('open', 'closed')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  closed_at timestamptz,
  last_admin_message_at timestamptz,
  last_read_at timestamptz,
  deleted_at timestamptz
);

create index support_tickets_user on public.support_tickets (user_id, updated_at desc);
-- Backs the one-open-ticket rule against two requests racing.
create unique index support_tickets_one_open on public.support_tickets (user_id)
  where status = 'open' and deleted_at is null;

create table public.support_messages (
  id uuid primary key default gen_random_uuid(),
  ticket_id uuid not null references public.support_tickets (id) on delete cascade,
  sender_type text not null check (sender_type in ('user', 'admin')),
  body text not null check (char_length(btrim(body)) between 1 and 1000),
  created_at timestamptz not null default now()
);

create index support_messages_ticket on public.support_messages (ticket_id, created_at);

alter table public.support_tickets enable row level security;
alter table public.support_messages enable row level security;
revoke all on table public.support_tickets, public.support_messages from anon, authenticated;
-- The program writes only these columns; the backend keeps the times.
grant select, update (status, deleted_at) on table public.support_tickets to authenticated;
grant select, insert (ticket_id, sender_type, body) on table public.support_messages to authenticated;

create function private.has_other_open_ticket(p_user uuid, p_ticket uuid)
returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (select 1 from public.support_tickets t
                  where t.user_id = p_user and t.id <> p_ticket and t.status = 'open' and t.deleted_at is null)
$$;

create policy own_tickets_read on public.support_tickets for select to authenticated
  using (user_id = (select auth.uid()));
create policy own_tickets_update on public.support_tickets for update to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid())
              and (status <> 'open' or deleted_at is not null
                   or not private.has_other_open_ticket(user_id, id)));

create policy own_ticket_messages_read on public.support_messages for select to authenticated
  using (exists (select 1 from public.support_tickets t
                  where t.id = ticket_id and t.user_id = (select auth.uid())));
create policy own_ticket_messages_insert on public.support_messages for insert to authenticated
  with check (sender_type = 'user'
              and exists (select 1 from public.support_tickets t
                           where t.id = ticket_id and t.user_id = (select auth.uid()) and t.deleted_at is null));

-- A change of status moves the ticket up the list and keeps closed_at in step.
create function private.support_ticket_status_times()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.status is distinct from old.status then
    new.updated_at := now();
    new.closed_at := case when new.status = 'closed' then now() end;
  end if;
  return new;
end
$$;

create trigger status_times before update on public.support_tickets
  for each row execute function private.support_ticket_status_times();

-- A new message moves its ticket up the list; an answer of the team also marks it unread.
create function private.support_message_touches_ticket()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  update public.support_tickets t
     set updated_at = now(),
         last_admin_message_at = case when new.sender_type = 'admin' then now() else t.last_admin_message_at end
   where t.id = new.ticket_id;
  return null;
end
$$;

create trigger touches_ticket after insert on public.support_messages
  for each row execute function private.support_message_touches_ticket();

-- {"status": "ok", "ticket": row} or {"status": "already_open"} while another ticket is open.
create function public.create_support_ticket(p_subject text, p_type text, p_body text)
returns json
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_ticket public.support_tickets;
begin
  begin
    insert into public.support_tickets (user_id, subject, type)
    values (v_user, btrim(p_subject), p_type)
    returning * into v_ticket;
  exception when unique_violation then
    return json_build_object('status', 'already_open');
  end;
  insert into public.support_messages (ticket_id, sender_type, body) values (v_ticket.id, 'user', btrim(p_body));
  select * into v_ticket from public.support_tickets t where t.id = v_ticket.id;
  return json_build_object('status', 'ok', 'ticket', to_json(v_ticket));
end
$$;

create function public.mark_support_ticket_read(p_ticket_id text)
returns void
language sql volatile
security definer
set search_path = ''
as $$
  update public.support_tickets t set last_read_at = now()
   where t.id::text = p_ticket_id and t.user_id = private.require_uid()
$$;

call private.expose_function('create_support_ticket', 'authenticated');
call private.expose_function('mark_support_ticket_read', 'authenticated');
